#pragma once
// The tray menu's entries, top to bottom. Four texts name the action the
// item performs, so they always show the opposite of the current setting.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/view_options.hpp"

namespace parlo::ui {

struct TrayFlags {
    bool pinned = false;
    bool click_through = false;
    bool align_right = false;
    bool launch_at_startup = true;
    storage::ViewOptions view;
};

struct TrayEntry {
    TrayEntry(std::string entry_id, std::string entry_text, std::optional<bool> check = {},
              std::vector<TrayEntry> items = {})
        : id(std::move(entry_id)), text(std::move(entry_text)), checked(check), submenu(std::move(items)) {}

    std::string id;    // empty for a separator
    std::string text;
    std::optional<bool> checked;    // a check mark, for the layout items
    std::vector<TrayEntry> submenu;  // the entry opens these instead of acting
    bool separator() const { return id.empty(); }
};

std::vector<TrayEntry> tray_menu_entries(const TrayFlags& flags);

}  // namespace parlo::ui
