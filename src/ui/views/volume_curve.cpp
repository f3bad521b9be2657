#include "ui/views/volume_curve.hpp"

#include <algorithm>
#include <cmath>

namespace parlo::ui::views {
namespace {
constexpr double curve = 2.8;
constexpr double db_per_hundred = 6.0;
}  // namespace

double slider_to_volume(double position) {
    if (!(position > 0)) return 0;
    const double t = position / 100;
    if (t < 1) return 100 * std::pow(t, curve);
    return 100 * std::pow(10.0, (t - 1) * db_per_hundred / 20);
}

double volume_to_slider(double volume) {
    if (!(volume > 0)) return 0;
    const double t = volume / 100;
    if (t < 1) return 100 * std::pow(t, 1 / curve);
    return 100 * (20 * std::log10(t) / db_per_hundred + 1);
}

int initial_slider_position(double volume) {
    if (!std::isfinite(volume)) return 0;
    return static_cast<int>(std::clamp(std::round(volume_to_slider(volume)), 0.0, double(slider_max)));
}

}  // namespace parlo::ui::views
