#include "storage/overlay_geometry.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "storage/json_file.hpp"

namespace parlo::storage {
namespace {

template <class Int>
Int saturate(double value) {
    if (std::isnan(value)) return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

template <class Int>
std::optional<Int> fitting(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(n);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
            n <= static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return static_cast<Int>(n);
    }
    return std::nullopt;
}

}  // namespace

std::optional<WindowGeometry> geometry_from_reading(const WindowReading& r) {
    if (r.minimized || !(r.scale > 0)) return std::nullopt;
    const double w = r.physical_width / r.scale;
    const double h = r.physical_height / r.scale;
    if (!(w >= 1) || !(h >= 1)) return std::nullopt;
    return WindowGeometry{r.x, r.y, saturate<std::uint32_t>(std::round(w)), saturate<std::uint32_t>(std::round(h))};
}

bool placement_on_screen(const WindowGeometry& p, std::span<const Monitor> monitors) {
    for (const Monitor& m : monitors) {
        const std::int64_t px = std::int64_t{p.x} + saturate<std::int32_t>(std::trunc(p.width * m.scale / 2));
        const std::int64_t py = std::int64_t{p.y} + saturate<std::int32_t>(std::trunc(26 * m.scale));
        if (m.left <= px && px < std::int64_t{m.left} + m.width && m.top <= py && py < std::int64_t{m.top} + m.height)
            return true;
    }
    return false;
}

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
    const std::optional<nlohmann::json> parsed = parse_strict_json(text);
    if (!parsed) return std::nullopt;
    const nlohmann::json& doc = *parsed;
    const nlohmann::json *x, *y, *w, *h;
    if (doc.is_object()) {
        for (const char* key : {"x", "y", "width", "height"})
            if (!doc.contains(key)) return std::nullopt;
        x = &doc["x"], y = &doc["y"], w = &doc["width"], h = &doc["height"];
    } else if (doc.is_array() && doc.size() == 4) {
        x = &doc[0], y = &doc[1], w = &doc[2], h = &doc[3];
    } else {
        return std::nullopt;
    }
    const auto px = fitting<std::int32_t>(*x);
    const auto py = fitting<std::int32_t>(*y);
    const auto pw = fitting<std::uint32_t>(*w);
    const auto ph = fitting<std::uint32_t>(*h);
    if (!px || !py || !pw || !ph) return std::nullopt;
    return WindowGeometry{*px, *py, *pw, *ph};
}

WindowSize overlay_size(const storage::ViewOptions& options) {
    const WindowSize base = options.horizontal ? WindowSize{560, 150} : WindowSize{320, 480};
    return {base.width * options.size / 100, base.height * options.size / 100};
}

WindowSize start_size(const std::optional<WindowGeometry>& saved, const storage::ViewOptions& options) {
    if (saved) {
        const bool suits = options.horizontal ? saved->width > saved->height : saved->height >= saved->width;
        if (suits) return {saved->width, saved->height};
    }
    return overlay_size(options);
}

std::string format_geometry(const WindowGeometry& p) {
    nlohmann::ordered_json doc;
    doc["x"] = p.x;
    doc["y"] = p.y;
    doc["width"] = p.width;
    doc["height"] = p.height;
    return doc.dump(2);
}

base::Status save_geometry_file(const base::ConfigDir& dir, const WindowGeometry& placement) {
    static const JsonFileRules rules{geometry_file_name,
                                     [](std::string_view text) { return parse_geometry(text).has_value(); },
                                     "parlo_lib::windows"};
    return save_file_text(dir, rules, format_geometry(placement));
}

}  // namespace parlo::storage
