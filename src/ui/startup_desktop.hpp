#pragma once
// The desktop side as the start-up routine drives it: the overlay window's
// first set-up, the tray and the icon, on top of what every command may ask.
#include <cstdint>

#include "base/error.hpp"
#include "commands/desktop.hpp"
#include "storage/view_options.hpp"

namespace parlo::ui {

class StartupDesktop : public commands::Desktop {
public:
    virtual bool overlay_exists() = 0;
    // Always on top, no decorations, no shadow.
    virtual void prepare_overlay_flags() = 0;
    // Applies "overlay-window.json" when its placement is on a monitor, with
    // the size the layout starts with.
    virtual void restore_geometry(const storage::ViewOptions& layout) = 0;
    // Takes the window's current placement as the one already saved.
    virtual void remember_current_geometry() = 0;
    // The overlay's native window handle; 0 when it cannot be had.
    virtual std::uintptr_t overlay_native_handle() = 0;
    // The topmost keeper and the click chord; each logs its own warning.
    virtual void start_topmost_keeper() = 0;
    virtual void start_click_chord(std::uintptr_t native_window) = 0;
    virtual base::Status create_tray() = 0;
    // Decodes the embedded icon and sets it on the overlay and the tray.
    virtual void apply_app_icon() = 0;
};

}  // namespace parlo::ui
