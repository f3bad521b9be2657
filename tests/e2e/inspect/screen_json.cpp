/*
 * Turns widget geometry into JSON: each rectangle goes through the first screen_rect, which maps
 * it to the screen and then scales it.
 */
#include "screen_json.hpp"

#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace parlo::e2e::inspect {
namespace {

double ratio(const QWidget* w) {
    // Without a native window there is no handle to ask, and the ratio falls back to 1.
    const QWindow* handle = w->window()->windowHandle();
    return handle ? handle->devicePixelRatio() : 1.0;
}

}  // namespace

Json screen_rect(const QWidget* w, const QRect& local) {
    if (local.isEmpty()) return nullptr;
    const double r = ratio(w);
    const QPoint at = w->mapToGlobal(local.topLeft());
    // With a ratio of 1.5, an x of 101 becomes 151.5 and is written as 152.
    return Json{{"x", std::lround(at.x() * r)},
                {"y", std::lround(at.y() * r)},
                {"width", std::lround(local.width() * r)},
                {"height", std::lround(local.height() * r)}};
}

Json screen_rect(const QWidget* w) { return screen_rect(w, w->rect()); }

Json screen_region(const QWidget* w, const QRegion& region) {
    Json out = Json::array();
    for (const QRect& r : region) out.push_back(screen_rect(w, r));
    return out;
}

std::string window_id(const QWidget* top) {
    const QWindow* handle = top->windowHandle();
    if (!handle) return {};
    // Room for "0x", 16 hex digits and the terminator, 19 characters.
    char id[24];
    std::snprintf(id, sizeof id, "%#llx", static_cast<unsigned long long>(handle->winId()));
    return id;
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace parlo::e2e::inspect
