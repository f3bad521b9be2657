#pragma once
// The host's command layer: the commands the windows call, the shared
// operations the tray menu and the click chord reuse, and the tray actions.
// Every change of a setting is stored, saved, applied, shown in the tray menu
// where the menu shows it, and announced to the windows.
//
// Threads: everything runs on the main thread except set_user_volume, whose
// wait for Discord runs on the async runtime without holding any lock.
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "commands/app_state.hpp"
#include "commands/command_args.hpp"
#include "commands/desktop.hpp"
#include "commands/overlay_visibility.hpp"
#include "discord/rpc/control.hpp"

namespace parlo::commands {

// The join history as the commands see it.
struct JoinHistoryAccess {
    std::function<nlohmann::ordered_json()> list;  // copy, oldest first
    // Writes the empty list, empties the list, broadcasts it and gives it
    // (newer entries recorded meanwhile stay); the file system's error
    // when the file keeps its entries (and so does the list).
    std::function<base::Result<nlohmann::ordered_json>()> clear;
};

// How long set_user_volume waits for Discord's answer.
inline constexpr std::chrono::milliseconds volume_answer_time{5000};

class Commands {
public:
    Commands(AppState& state, commands::Desktop& desktop, std::function<bool()> discord_running,
             JoinHistoryAccess join_history, boost::asio::io_context& runtime,
             std::chrono::milliseconds volume_wait = volume_answer_time);

    // Every name a window may call, with its arguments and its handler.
    static std::span<const CommandEntry> table();

    // Runs the command of a table entry on arguments check_arguments passed.
    // `reply` is called exactly once, on this thread or, for set_user_volume,
    // on a runtime thread.
    void call(const CommandEntry& command, const nlohmann::json& args, Reply reply);

    // Shared operations.
    base::Status send_control(discord::rpc::RpcControl control);
    void update_click_through(bool value);
    void toggle_click_through();
    void update_alignment(bool right);
    void emit_settings_changed(const nlohmann::ordered_json& view);

    // When the overlay shows and hides by itself (main thread).
    OverlayVisibility& visibility() { return visibility_; }

    // A tray menu item was chosen; unknown ids do nothing.
    void tray_action(const std::string& id);

    // The settings as the windows see them, built from the current settings.
    nlohmann::ordered_json current_view();
    // The view options as the windows see them: the stored ones, then
    // "desktop_reduce_motion", the desktop's own wish (false where the
    // system does not tell), which no window can set.
    nlohmann::ordered_json view_options_payload(const storage::ViewOptions& options);

private:
    // What a failed save does to a settings change: `fail` gives the caller
    // the save error (the new value stays in memory), as the settings window's setters
    // do; `log` keeps the change and only logs the failure, as the tray's and
    // the click chord's changes do, and click-through and alignment, which
    // the windows change through the same path.
    enum class OnFailedSave { log, fail };
    struct SettingsUpdate {
        // Changes the settings; false when they already were so, and then
        // nothing is saved, applied or announced.
        std::function<bool(storage::Settings&)> change;
        // Brings the windows in line with the new settings, under their lock.
        std::function<void(const storage::Settings&)> apply = {};
        // Runs once the lock is released, before the tray menu and the event.
        std::function<void()> after = {};
        bool refresh_tray = false;
        bool announce = true;
        OnFailedSave on_failed_save = OnFailedSave::fail;
    };
    // Settings lock -> change -> save -> apply -> view; then, unlocked,
    // `after`, the tray menu and `settings-changed`. Gives the view, or none
    // when nothing changed; fails only under OnFailedSave::fail.
    base::Result<std::optional<nlohmann::ordered_json>> update_settings(const SettingsUpdate& update);
    // The same for a setter: gives the view, the current one when nothing
    // changed.
    base::Result<nlohmann::ordered_json> setter(const SettingsUpdate& update);

    nlohmann::ordered_json view_of(const storage::Settings& s);

    base::Result<nlohmann::ordered_json> save_credentials(const std::string& id, const std::string& secret);
    // A setter that only stores its value.
    base::Result<nlohmann::ordered_json> store_flag(bool storage::Settings::*field, bool value);
    base::Result<nlohmann::ordered_json> set_opacity(std::int64_t value);
    // The window's set_pinned and the tray's Pin.
    base::Result<nlohmann::ordered_json> set_pinned(bool value, OnFailedSave on_failed_save);
    base::Result<nlohmann::ordered_json> set_only_show_while_discord_running(bool value);
    // The window's set_launch_at_startup and the tray's entry. The start-at-login
    // entry changes first; when it cannot, nothing else does and the call
    // fails whatever the policy.
    base::Result<nlohmann::ordered_json> set_launch_at_startup(bool value, OnFailedSave on_failed_save);
    base::Result<nlohmann::ordered_json> set_alignment(const std::string& text);
    base::Result<nlohmann::ordered_json> send_connection_control(bool wanted, discord::rpc::RpcControl control);
    base::Result<nlohmann::ordered_json> open_discord_profile(const std::string& user_id);
    base::Result<nlohmann::ordered_json> set_view_options(const nlohmann::json& changes);
    void set_user_volume(const nlohmann::json& args, Reply reply);

    void tray_view_option(const std::string& id);

    AppState& state_;
    commands::Desktop& desktop_;
    std::function<bool()> discord_running_;
    JoinHistoryAccess join_history_;
    boost::asio::io_context& runtime_;
    std::chrono::milliseconds volume_wait_;
    OverlayVisibility visibility_;
};

// A Discord id (a snowflake: a user's, an application's): 1 to 20 ASCII digits.
bool is_discord_user_id(std::string_view text);

// open_discord_profile's answer when the system could not open the profile.
inline constexpr std::string_view could_not_open_discord_text = "Could not open Discord.";

// The text argument of set_alignment: "left" or "right" in any ASCII letter
// case, nothing trimmed; none otherwise.
std::optional<bool> alignment_is_right(std::string_view text);

}  // namespace parlo::commands
