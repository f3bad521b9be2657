#include "ui/tray_menu.hpp"

#include "storage/start_at_login.hpp"

namespace parlo::windows {

std::vector<TrayEntry> tray_menu_entries(const TrayFlags& f) {
    // "Launch at login" / "Don't launch at login"
    const std::string launch = lib::start_at_login_label();
    const std::string dont_launch = "Don't l" + launch.substr(1);
    return {
        {"tray-show", "Show"},
        {"tray-settings", "Settings"},
        {"", ""},
        {"tray-pin", f.pinned ? "Unpin" : "Pin"},
        {"tray-click-through", f.click_through ? "Disable click-through" : "Enable click-through"},
        {"tray-align", f.align_right ? "Align list left" : "Align list right"},
        {"tray-autostart", f.launch_at_startup ? dont_launch : launch},
        {"", ""},
        {"tray-quit", "Quit"},
    };
}

}  // namespace parlo::windows
