#pragma once
// Where a window takes the pointer's input: only inside `region` (in the
// window's own coordinates, scaled by `device_pixel_ratio` to the system's
// pixels); elsewhere clicks go to whatever lies below. On X11 that is the
// window's input shape; on Windows a translucent window already lets clicks
// through wherever it draws nothing, so there is nothing to do.
#include <cstdint>

#include <QRegion>

#include "base/error.hpp"

namespace parlo::ui {

base::Status set_input_shape(std::uintptr_t native_window, const QRegion& region, double device_pixel_ratio);

}  // namespace parlo::ui
