#pragma once
// The tray menu's entries, top to bottom. Four texts name the action the
// item performs, so they always show the opposite of the current setting.
#include <string>
#include <vector>

namespace parlo::windows {

struct TrayFlags {
    bool pinned = false;
    bool click_through = false;
    bool align_right = false;
    bool launch_at_startup = true;
};

struct TrayEntry {
    std::string id;    // empty for a separator
    std::string text;
    bool separator() const { return id.empty(); }
};

std::vector<TrayEntry> tray_menu_entries(const TrayFlags& flags);

}  // namespace parlo::windows
