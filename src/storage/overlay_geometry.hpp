#pragma once
// The overlay's remembered placement ("overlay-window.json") and the pure
// rules around it: turning a window reading into a placement, and deciding
// whether a saved placement is still on one of the monitors.
#include "base/config_dir.hpp"
#include "base/error.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/view_options.hpp"

namespace parlo::storage {

inline constexpr const char* geometry_file_name = "overlay-window.json";

struct WindowGeometry {
    std::int32_t x = 0;        // outer frame, physical pixels, virtual-screen coordinates
    std::int32_t y = 0;
    std::uint32_t width = 0;   // inner size, logical pixels
    std::uint32_t height = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// A reading of the window: outer position and inner size in physical pixels
// and its scale factor.
struct WindowReading {
    bool minimized = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double physical_width = 0;
    double physical_height = 0;
    double scale = 1;
};

// None while minimized or when the logical size is below one pixel; sizes are
// rounded half away from zero and saturated to the unsigned 32-bit range.
std::optional<WindowGeometry> geometry_from_reading(const WindowReading& reading);

struct Monitor {
    std::int32_t left = 0;   // physical pixels
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 1;
};

// True when the point on the window's vertical centre line, 26 logical
// pixels below its top edge (at each monitor's scale), lies on that monitor.
bool placement_on_screen(const WindowGeometry& placement, std::span<const Monitor> monitors);

// The file's text: an object with x, y, width, height, or the same four
// values as an array. None when unusable.
std::optional<WindowGeometry> parse_geometry(std::string_view text);
std::string format_geometry(const WindowGeometry& placement);

// The overlay's size in logical pixels for a layout: the usual 320 x 480 list,
// or a wide, short strip for the horizontal one, both scaled with the rows.
struct WindowSize {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
WindowSize overlay_size(const storage::ViewOptions& options);

// The size the overlay starts with: the saved one while its shape suits the
// layout (a strip wider than tall, a list at least as tall as wide), so the
// user's own resizing survives a restart; otherwise, and with nothing saved,
// the layout's own.
WindowSize start_size(const std::optional<WindowGeometry>& saved, const storage::ViewOptions& options);

// Writes the placement into the configuration folder (created when missing),
// owner-only; an unusable file found there is kept aside first.
base::Status save_geometry_file(const base::ConfigDir& dir, const WindowGeometry& placement);

}  // namespace parlo::storage
