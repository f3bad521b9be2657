/*
 * Builds the tray menu as plain data from the current flags, with the layout items nested under
 * one entry that carries check marks.
 */
#include "ui/tray_menu.hpp"

#include "storage/start_at_login.hpp"

namespace parlo::ui {

std::vector<TrayEntry> tray_menu_entries(const TrayFlags& f) {
    // "Launch at login" / "Don't launch at login"
    const std::string launch = storage::start_at_login_label();
    // Swaps the label's first character for "Don't l", so "Launch at login" becomes "Don't launch
    // at login". The label must not be empty, as substr(1) would throw.
    const std::string dont_launch = "Don't l" + launch.substr(1);
    std::vector<TrayEntry> layout{
        {"tray-only-speaking", "Only speaking", f.view.only_speaking, {}},
        {"tray-horizontal", "Horizontal", f.view.horizontal, {}},
        {"tray-hide-me", "Hide me", f.view.hide_me, {}},
        {"tray-only-in-voice", "Only while in a voice channel", f.view.only_in_voice, {}},
        {"tray-reduce-motion", "Reduce motion", f.view.reduce_motion, {}},
        {"", "", {}, {}},
    };
    // A size of 100 gives the id "tray-size-100". If the current size is not in row_sizes, no size
    // is checked.
    for (const std::uint8_t size : storage::row_sizes)
        layout.push_back({"tray-size-" + std::to_string(size), "Size " + std::to_string(size) + " %", f.view.size == size, {}});
    return {
        {"tray-show", "Show"},
        {"tray-settings", "Settings"},
        {"", ""},
        {"tray-pin", f.pinned ? "Unpin" : "Pin"},
        {"tray-click-through", f.click_through ? "Disable click-through" : "Enable click-through"},
        {"tray-align", f.align_right ? "Align list left" : "Align list right"},
        {"tray-layout", "Layout", {}, std::move(layout)},
        {"tray-autostart", f.launch_at_startup ? dont_launch : launch},
        {"", ""},
        {"tray-quit", "Quit"},
    };
}

}  // namespace parlo::ui
