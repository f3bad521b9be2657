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

// The overlay's own size for a layout, in logical pixels: the usual 320 x 480
// list, or a wide, short strip for the horizontal one, both scaled with the
// rows.
WindowSize overlay_size(const ViewOptions& options);

// The overlay's size in the options' layout: the one remembered for it in
// window_sizes, else the layout's own.
WindowSize layout_size(const ViewOptions& options);

// The size the overlay starts with: the saved one whatever its shape (the file
// holds the size of the layout in use), else the layout's.
WindowSize start_size(const std::optional<WindowGeometry>& saved, const ViewOptions& options);

// A change of view options from `from` to `to` (`to` made from `from`): when
// the layout changes (horizontal or the row size), `size_in_from`, the
// overlay's size in `from`'s layout, is remembered for it and the overlay
// takes `to`'s layout size; otherwise nothing is remembered and nothing
// resized.
struct LayoutChange {
    ViewOptions options;
    std::optional<WindowSize> resize_to;
};
LayoutChange change_layout(const ViewOptions& from, const ViewOptions& to, std::optional<WindowSize> size_in_from);

// A rectangle in logical pixels, on the virtual desktop.
struct Area {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Area&, const Area&) = default;
};

// Where a window whose outer rectangle is `window` goes to lie wholly on one
// of the screens' available `areas`: onto the area that holds most of it (the
// nearest one when none holds any), shrunk to that area when larger, moved by
// as little as it takes. Unchanged when one area holds it whole, or with no
// areas at all.
Area fit_onto_screens(const Area& window, std::span<const Area> areas);

// Writes the placement into the configuration folder (created when missing),
// owner-only; an unusable file found there is kept aside first.
base::Status save_geometry_file(const base::ConfigDir& dir, const WindowGeometry& placement);

}  // namespace parlo::storage
