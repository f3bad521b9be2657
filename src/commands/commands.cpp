/*
 * Carries out what the windows and the tray menu ask for: it changes the shared state, saves it
 * and tells the desktop or the RPC task. Settings changes go through update_settings, which edits,
 * saves and applies under the settings lock and announces after letting it go; setter turns its
 * outcome into the view a window receives. Layout changes follow a similar path in
 * set_view_options. Connection commands record the user's wish and then post a message to the RPC
 * task. The tray reuses these same methods but logs failures, as it has no reply to put them in.
 */
#include "commands/commands.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "commands/credential_bounds.hpp"
#include "discord/rpc/object_fields.hpp"
#include "logging/log.hpp"
#include "storage/overlay_geometry.hpp"
#include "storage/settings_store.hpp"
#include "storage/start_at_login.hpp"
#include "base/ascii.hpp"

namespace parlo::commands {
using nlohmann::ordered_json;

namespace {

// Stores `value` in the settings field `field`, whatever it held before.
template <class T>
std::function<bool(storage::Settings&)> store(T storage::Settings::*field, T value) {
    // Captures copies, so the function can outlive the call that made it. It reports a change even
    // for an equal value, so update_settings saves and applies every time.
    return [field, value](storage::Settings& s) {
        s.*field = value;
        return true;
    };
}

}  // namespace

bool is_discord_user_id(std::string_view text) { return discord::rpc::is_snowflake(text); }

// Three outcomes: "LEFT" gives false, "Right" gives true, and "centre" gives nothing. Callers must
// test for a value before reading it, or a refused text would pass for left.
std::optional<bool> alignment_is_right(std::string_view text) {
    std::string lowered = base::ascii_lower(text);
    if (lowered == "left") return false;
    if (lowered == "right") return true;
    return std::nullopt;
}

// visibility_ gets the member discord_running_, not the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so discord_running_ must be
// declared before visibility_.
Commands::Commands(AppState& state, commands::Desktop& desktop, std::function<bool()> discord_running,
                   JoinHistoryAccess join_history, boost::asio::io_context& runtime,
                   std::chrono::milliseconds volume_wait)
    : state_(state),
      desktop_(desktop),
      discord_running_(std::move(discord_running)),
      join_history_(std::move(join_history)),
      runtime_(runtime),
      volume_wait_(volume_wait),
      visibility_(state, desktop, discord_running_) {}

// Works on the settings it is given and takes no settings lock, so update_settings can call it
// while holding that lock.
ordered_json Commands::view_of(const storage::Settings& s) {
    ordered_json view = storage::to_json(storage::settings_view(state_.config_dir, s));
    // The window shows the start-at-login option under the system's own name.
    view["launch_at_startup_label"] = storage::start_at_login_label();
    return view;
}

// Takes the settings lock for its copy; code that already holds the lock uses view_of instead.
ordered_json Commands::current_view() { return view_of(state_.settings_snapshot()); }

void Commands::emit_settings_changed(const ordered_json& view) { desktop_.broadcast("settings-changed", view); }

// A `start` command takes over the reply and may answer after this returns; a `run` command is
// answered before it returns.
void Commands::call(const CommandEntry& command, const nlohmann::json& args, Reply reply) {
    if (command.start != nullptr) return command.start(*this, args, std::move(reply));
    if (command.run == nullptr) return reply(base::fail("command " + std::string(command.name) + " not found"));
    base::Result<ordered_json> result = command.run(*this, args);
    if (!result) return reply(fail(std::move(result.error())));
    // Writes one line and leaves non-ASCII characters as they are. `replace` puts U+FFFD in place
    // of invalid UTF-8, where the default handler would throw and the window would get no answer.
    reply(result->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// --- settings -----------------------------------------------------------------

base::Result<std::optional<ordered_json>> Commands::update_settings(const SettingsUpdate& update) {
    // Declared outside the block because it is built under the lock but sent after the lock is
    // released.
    ordered_json view;
    {
        // Held over change, save and apply, so two updates cannot write the file or reach the
        // desktop in the wrong order.
        auto settings = state_.settings.lock();
        // Nothing changed: no save, no tray refresh and no announcement. The empty optional sets
        // this apart from an error.
        if (!update.change(*settings)) return std::nullopt;
        if (base::Status saved = storage::save_settings(state_.config_dir, *settings); !saved) {
            // With the log policy the update goes on, so the new value takes effect although the
            // file was not written.
            if (update.on_failed_save == OnFailedSave::fail) return base::fail(saved.error().chain());
            PARLO_WARN("parlo_lib::commands", "could not save the settings: " + saved.error().chain());
        }
        // Runs with the lock held, so it must use the settings passed in and not take a snapshot.
        if (update.apply) update.apply(*settings);
        view = view_of(*settings);
    }
    // Runs after the lock is released, so this step may read the settings or take another lock.
    if (update.after) update.after();
    if (update.refresh_tray) desktop_.refresh_tray_menu();
    if (update.announce) emit_settings_changed(view);
    return view;
}

// Folds three outcomes into two: an error stays an error, while changed and unchanged both give a
// full view. The outer `*` opens the result, the inner one the optional.
base::Result<ordered_json> Commands::setter(const SettingsUpdate& update) {
    auto updated = update_settings(update);
    if (!updated) return fail(std::move(updated.error()));
    if (!*updated) return current_view();
    return std::move(**updated);
}

base::Result<ordered_json> Commands::save_credentials(const std::string& id, const std::string& secret) {
    // The Client ID is checked and stored without surrounding whitespace; the secret is used
    // exactly as typed.
    if (auto refused = credentials_refusal(base::trim_unicode_whitespace(id), secret)) return base::fail(*refused);
    bool changed = false;
    auto saved = setter({.change =
                             [&](storage::Settings& s) {
                                 // Copied before the fields are overwritten, and compared by
                                 // effective value, so saving the same credentials again does not
                                 // restart the session.
                                 const std::string old_id = storage::effective_client_id(s);
                                 const std::string old_secret = storage::effective_client_secret(s);
                                 s.client_id = std::string(base::trim_unicode_whitespace(id));
                                 // An empty secret keeps the stored one, unless the
                                 // Client ID is empty too: both emptied is the way
                                 // back to the built-in application.
                                 if (!secret.empty()) s.client_secret = secret;
                                 else if (s.client_id.empty()) s.client_secret.clear();
                                 changed = storage::effective_client_id(s) != old_id ||
                                           storage::effective_client_secret(s) != old_secret;
                                 return true;
                             },
                         // The overlay's Connect button and texts follow the new credentials.
                         .announce = true});
    // A session signed in with other credentials starts again with these.
    if (saved && changed) (void)send_control(discord::rpc::RpcControl::Restart);
    // The outcome of Restart is ignored: with no RPC task running the credentials are still saved,
    // and the window gets its view.
    return saved;
}

base::Result<ordered_json> Commands::store_flag(bool storage::Settings::*field, bool value) {
    return setter({.change = store(field, value)});
}

base::Result<ordered_json> Commands::set_opacity(std::int64_t value) {
    // The table admits 0 to 255, and the clamp narrows that to 20 to 100: 5 becomes 20, 60 stays,
    // 255 becomes 100. It must come before the cast, which would wrap 300 to 44.
    return setter({.change = store(&storage::Settings::opacity, static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 20, 100)))});
}

base::Result<ordered_json> Commands::set_pinned(bool value, OnFailedSave on_failed_save) {
    return setter({.change = store(&storage::Settings::pinned, value),
                   .apply = [this](const storage::Settings& s) { desktop_.pin_overlay_in_place(s.pinned); },
                   .refresh_tray = true,
                   .on_failed_save = on_failed_save});
}

// Switching the option off lets the overlay show again; switching it on hides the overlay only if
// Discord is not running at that moment.
base::Result<ordered_json> Commands::set_only_show_while_discord_running(bool value) {
    return setter({.change = store(&storage::Settings::only_show_while_discord_running, value), .after = [this, value] {
                       if (!value) visibility_.apply(VisibilityCause::automatic_show);
                       else if (!discord_running_()) desktop_.hide_overlay();
                   }});
}

base::Result<ordered_json> Commands::set_launch_at_startup(bool value, OnFailedSave on_failed_save) {
    // The system's start-at-login entry goes first. If it cannot be changed, the stored setting
    // stays as it was and the two do not drift apart.
    if (base::Status applied = desktop_.apply_launch_at_startup(value); !applied) return base::fail(applied.error().chain());
    return setter({.change = store(&storage::Settings::launch_at_startup, value),
                   .refresh_tray = true,
                   .on_failed_save = on_failed_save});
}

void Commands::update_click_through(bool value) {
    const auto changed = update_settings({.change =
                                              [value](storage::Settings& s) {
                                                  // `exchange` writes the new value and returns the
                                                  // old one, so setting true over true reports no
                                                  // change.
                                                  return std::exchange(s.click_through, value) != value;
                                              },
                                          .apply = [this, value](const storage::Settings&) {
                                              desktop_.apply_click_through(value);
                                          },
                                          .refresh_tray = true,
                                          .on_failed_save = OnFailedSave::log});
    // The toast needs both an update without error and a real change; repeating the current value
    // shows none.
    if (changed && *changed) desktop_.broadcast("click-through-toast", value);
}

void Commands::toggle_click_through() { update_click_through(!state_.settings_snapshot().click_through); }

void Commands::update_alignment(bool right) {
    const storage::Alignment wanted = right ? storage::Alignment::Right : storage::Alignment::Left;
    (void)update_settings(
        {.change = [wanted](storage::Settings& s) { return std::exchange(s.alignment, wanted) != wanted; },
         .refresh_tray = true,
         .on_failed_save = OnFailedSave::log});
}

// Only an unknown word is an error here. A failed save is just logged by update_alignment, and the
// reply is the current view.
base::Result<ordered_json> Commands::set_alignment(const std::string& text) {
    const auto right = alignment_is_right(text);
    if (!right) return base::fail("alignment must be left or right");
    update_alignment(*right);
    return current_view();
}

ordered_json Commands::view_options_payload(const storage::ViewOptions& options) {
    ordered_json payload = storage::to_json(options);
    // Added for the window only and not part of the saved options. A desktop that cannot tell
    // counts as false.
    payload["desktop_reduce_motion"] = desktop_.desktop_reduces_motion().value_or(false);
    return payload;
}

base::Result<ordered_json> Commands::set_view_options(const nlohmann::json& changes) {
    storage::ViewOptions before;
    storage::LayoutChange change;
    {
        // Held from reading the options to replacing them, so a second change builds on this one
        // instead of overwriting it.
        auto current = state_.view_options.lock();
        const auto changed = storage::with_changes(*current, changes);
        if (!changed) return base::fail(changed.error());
        // A change of layout remembers the overlay's size in the one left.
        change = storage::change_layout(*current, *changed, desktop_.overlay_layout_size());
        // Saved before the shared copy is replaced, so a failed write leaves the layout in use
        // unchanged.
        if (base::Status saved = storage::save_view_options(state_.config_dir, change.options); !saved)
            return base::fail(saved.error().chain());
        // Kept to tell, once the lock is gone, whether only_in_voice flipped.
        before = *current;
        *current = change.options;
    }
    const storage::ViewOptions& options = change.options;
    // Only the shape and the size of the rows move the window's edges: a
    // size the user dragged stays while rows merely hide.
    if (change.resize_to) desktop_.apply_view_options(options, change.resize_to);
    else desktop_.refresh_tray_menu();
    if (options.only_in_voice != before.only_in_voice) visibility_.apply(VisibilityCause::option_changed);
    const ordered_json payload = view_options_payload(options);
    desktop_.broadcast("view-options-changed", payload);
    return payload;
}

// --- Discord ------------------------------------------------------------------

base::Status Commands::send_control(discord::rpc::RpcControl control) {
    // Held only while the message is handed over. The optional is empty until start-up sets it,
    // and a refused send means the receiving end is gone.
    auto sender = state_.control_sender.lock();
    if (!sender->has_value()) return base::fail("RPC task is not running");
    if (!(*sender)->send(control)) return base::fail("channel closed");
    return {};
}

base::Result<ordered_json> Commands::send_connection_control(bool wanted, discord::rpc::RpcControl control) {
    // The wish changes first, so it stands even when the task cannot be told.
    state_.connect_requested.store(wanted);
    if (base::Status sent = send_control(control); !sent) return fail(sent.error());
    return nullptr;
}

base::Result<ordered_json> Commands::open_discord_profile(const std::string& user_id) {
    // Runs before the text is joined into the URL, so anything but a user id is never opened.
    if (!is_discord_user_id(user_id)) return base::fail("That isn't a Discord user.");
    desktop_.allow_any_foreground();
    if (base::Status opened = desktop_.open_url("discord://-/users/" + user_id); !opened) {
        PARLO_WARN("parlo_lib::commands", "could not open a Discord profile: " + opened.error().chain());
        return base::fail(std::string(could_not_open_discord_text));
    }
    return nullptr;
}

// --- tray ---------------------------------------------------------------------

void Commands::tray_action(const std::string& id) {
    // An id that matches no branch does nothing.
    if (id == "tray-show") visibility_.apply(VisibilityCause::user_show);
    else if (id == "tray-settings") desktop_.open_settings_window();
    else if (id == "tray-pin") (void)set_pinned(!state_.settings_snapshot().pinned, OnFailedSave::log);
    else if (id == "tray-click-through") toggle_click_through();
    else if (id == "tray-align") update_alignment(state_.settings_snapshot().alignment != storage::Alignment::Right);
    else if (id == "tray-autostart") {
        // With the log policy only the start-at-login entry itself can fail.
        const auto done = set_launch_at_startup(!state_.settings_snapshot().launch_at_startup, OnFailedSave::log);
        if (!done) PARLO_WARN("parlo_lib::commands", "could not update launch-at-startup: " + done.error().chain());
    }
    else if (id.starts_with("tray-size-") || id == "tray-only-speaking" || id == "tray-horizontal" || id == "tray-hide-me" ||
             id == "tray-only-in-voice" || id == "tray-reduce-motion")
        tray_view_option(id);
    else if (id == "tray-quit") {
        (void)send_control(discord::rpc::RpcControl::Disconnect);
        // Follows the Disconnect message, whose outcome is ignored so that quitting works without
        // an RPC task too.
        desktop_.quit(0);
    }
}

void Commands::tray_view_option(const std::string& id) {
    const storage::ViewOptions now = state_.view_options.snapshot();
    // Starts as JSON null and turns into an object when a key is assigned. It holds just the one
    // option to change, so set_view_options keeps the others.
    nlohmann::json change;
    if (id == "tray-only-speaking") change["only_speaking"] = !now.only_speaking;
    else if (id == "tray-horizontal") change["horizontal"] = !now.horizontal;
    else if (id == "tray-hide-me") change["hide_me"] = !now.hide_me;
    else if (id == "tray-only-in-voice") change["only_in_voice"] = !now.only_in_voice;
    else if (id == "tray-reduce-motion") change["reduce_motion"] = !now.reduce_motion;
    else {
        // Matches against the known sizes instead of parsing the number, so "tray-size-abc" leaves
        // `change` null and the method returns below.
        for (const std::uint8_t size : storage::row_sizes)
            if (id == "tray-size-" + std::to_string(size)) change["size"] = size;
        if (change.is_null()) return;
    }
    if (const auto done = set_view_options(change); !done)
        PARLO_WARN("parlo_lib::commands", "could not change the layout: " + done.error().chain());
}

}  // namespace parlo::commands
