// X11: the SHAPE extension's input shape, set through Qt's own display
// connection so it keeps its place among the window's other requests.
#include "ui/input_shape.hpp"

#include <QGuiApplication>

#include <cmath>
#include <vector>

// Xlib last: its macros (Status, Bool, None...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#undef Status

namespace parlo::ui {

base::Status set_input_shape(std::uintptr_t native_window, const QRegion& region, double device_pixel_ratio) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return base::fail("the windows are not on an X display");
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base))
        return base::fail("the X server has no SHAPE extension");
    std::vector<XRectangle> rects;
    for (const QRect& r : region) {
        // Outwards to whole pixels, so nothing drawn is left without input.
        const auto lo = [&](int v) { return static_cast<int>(std::floor(v * device_pixel_ratio)); };
        const auto hi = [&](int v) { return static_cast<int>(std::ceil(v * device_pixel_ratio)); };
        const int x = lo(r.x()), y = lo(r.y());
        rects.push_back({static_cast<short>(x), static_cast<short>(y),
                         static_cast<unsigned short>(hi(r.x() + r.width()) - x),
                         static_cast<unsigned short>(hi(r.y() + r.height()) - y)});
    }
    XShapeCombineRectangles(display, static_cast<Window>(native_window), ShapeInput, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    XFlush(display);
    return {};
}

}  // namespace parlo::ui
