#include "ui/tray_menu.hpp"

namespace parlo::windows {

std::vector<TrayEntry> tray_menu_entries(const TrayFlags& f) {
    return {
        {"tray-show", "Show"},
        {"tray-settings", "Settings"},
        {"", ""},
        {"tray-pin", f.pinned ? "Unpin" : "Pin"},
        {"tray-click-through", f.click_through ? "Disable click-through" : "Enable click-through"},
        {"tray-align", f.align_right ? "Align list left" : "Align list right"},
        {"tray-autostart", f.launch_at_startup ? "Don't launch at Windows startup" : "Launch at Windows startup"},
        {"", ""},
        {"tray-quit", "Quit"},
    };
}

}  // namespace parlo::windows
