#pragma once
// What the settings window asks of the program: the commands it calls, each
// answered once on the main thread with its result or the failure's text for
// the user. The events it follows (settings-changed, overlay-state,
// join-history-updated, view-options-changed) come in through the window's
// own setters.
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"

#include <QString>

#include <expected>
#include <functional>
#include <string>

namespace parlo::ui::views {

template <class T>
using Answer = std::function<void(std::expected<T, QString>)>;

// A command that answers nothing but may fail.
struct Done {};

struct SettingsActions {
    std::function<void(const std::string& client_id, const std::string& client_secret, Answer<storage::SettingsView>)>
        save_credentials;
    std::function<void(Answer<Done>)> connect_discord;
    std::function<void(Answer<Done>)> disconnect_discord;
    std::function<void(Answer<Done>)> reauthorize_discord;

    std::function<void(bool, Answer<storage::SettingsView>)> set_keep_names_visible;
    std::function<void(bool, Answer<storage::SettingsView>)> set_pinned;
    std::function<void(bool, Answer<storage::SettingsView>)> set_click_through;
    std::function<void(storage::Alignment, Answer<storage::SettingsView>)> set_alignment;
    std::function<void(bool, Answer<storage::SettingsView>)> set_launch_at_startup;
    std::function<void(bool, Answer<storage::SettingsView>)> set_only_show_while_discord_running;
    std::function<void(int percent, Answer<storage::SettingsView>)> set_opacity;

    // `changes` names only the options that change ("only_speaking", "size", ...).
    std::function<void(const nlohmann::json& changes, Answer<storage::ViewOptions>)> set_view_options;

    std::function<void(bool, Answer<storage::SettingsView>)> set_join_history_enabled;
    std::function<void(Answer<storage::JoinHistory>)> get_join_history;
    std::function<void(Answer<storage::JoinHistory>)> clear_join_history;
};

}  // namespace parlo::ui::views
