#pragma once
// What the rest of the program may ask of the desktop side: the overlay and
// settings windows, the tray menu, the events for the windows, and a few
// system facilities.
// The Qt shell implements it; tests use a recording fake. Every operation may
// be called from any thread: window work from elsewhere is posted to the main
// thread (and then reports success at once).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "storage/view_options.hpp"

namespace parlo::commands {

class Desktop {
public:
    virtual ~Desktop() = default;

    // The overlay window. show_overlay fails with "Overlay window is missing."
    // when there is none; the others then do nothing.
    virtual base::Status show_overlay() = 0;
    // Shows the overlay leaving the keyboard focus where it is.
    virtual void show_overlay_without_focus() = 0;
    virtual void hide_overlay() = 0;
    virtual void apply_click_through(bool on) = 0;
    // Pinned: the overlay stays where it is (no resize grips; the overlay,
    // told by `pin-changed`, hides its move handle). Unpinned: it can be
    // moved and resized again. Either way it is put back on top.
    virtual void pin_overlay_in_place(bool pinned) = 0;

    // The view options changed: gives the overlay window `resize_to` (a
    // change of layout), keeping its position, and rebuilds the tray menu.
    virtual void apply_view_options(const storage::ViewOptions& options,
                                    std::optional<storage::WindowSize> resize_to) = 0;
    // The overlay's size in the layout in use, as the layout or the user set
    // it (not as fitted onto a screen); none without an overlay.
    virtual std::optional<storage::WindowSize> overlay_layout_size() = 0;

    // Rebuilds the tray menu from the current settings.
    virtual void refresh_tray_menu() = 0;
    // Shows and focuses the settings window, creating it when needed.
    virtual void open_settings_window() = 0;

    // Sends one event to the windows.
    virtual void broadcast(std::string_view event, const nlohmann::ordered_json& payload) = 0;

    // Whether the desktop asks programs to keep motion down (animations
    // turned off); none where the system does not tell.
    virtual std::optional<bool> desktop_reduces_motion() = 0;

    // Opens an address with the system's handler for its scheme.
    virtual base::Status open_url(const std::string& url) = 0;
    // Lets another process bring its window to the front.
    virtual void allow_any_foreground() = 0;
    // Registers (true) or removes (false) the start-at-login entry.
    virtual base::Status apply_launch_at_startup(bool enabled) = 0;
    // Ends the program with this exit code, without waiting for anything.
    virtual void quit(int exit_code) = 0;
};

}  // namespace parlo::commands
