#include "commands/commands.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "storage/start_at_login.hpp"
#include "base/ascii.hpp"

namespace parlo::commands {
namespace ss = settings_store;
using nlohmann::ordered_json;

bool is_discord_user_id(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<bool> alignment_is_right(std::string_view text) {
    std::string lowered = ascii_lower(text);
    if (lowered == "left") return false;
    if (lowered == "right") return true;
    return std::nullopt;
}

Commands::Commands(AppState& state, lib::Desktop& desktop, std::function<bool()> discord_running,
                   JoinHistoryAccess join_history, boost::asio::io_context& runtime,
                   std::chrono::milliseconds volume_wait)
    : state_(state),
      desktop_(desktop),
      discord_running_(std::move(discord_running)),
      join_history_(std::move(join_history)),
      runtime_(runtime),
      volume_wait_(volume_wait) {}

ordered_json Commands::view_of(const ss::Settings& s) {
    ordered_json view = ss::to_json(ss::settings_view(state_.config_dir, s));
    // The page shows the start-at-login option under the system's own name.
    view["launch_at_startup_label"] = lib::start_at_login_label();
    return view;
}

ordered_json Commands::current_view() { return view_of(state_.settings_snapshot()); }

void Commands::emit_settings_changed(const ordered_json& view) { desktop_.broadcast("settings-changed", view); }

void Commands::call(const std::string& command, const nlohmann::json& args, Reply reply) {
    if (command == "set_user_volume") {
        set_user_volume(args, std::move(reply));
        return;
    }
    Result<ordered_json> result = run(command, args);
    if (result) reply(true, result->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    else reply(false, result.error().plain());
}

Result<ordered_json> Commands::run(const std::string& command, const nlohmann::json& args) {
    auto flag = [&] { return args.at("value").get<bool>(); };
    if (command == "get_settings") return current_view();
    if (command == "save_credentials")
        return save_credentials(args.at("clientId").get<std::string>(), args.at("clientSecret").get<std::string>());
    if (command == "connect_discord") {
        state_.connect_requested.store(true);
        if (Status sent = send_control(discord::RpcControl::Connect); !sent) return fail(sent.error());
        return nullptr;
    }
    if (command == "disconnect_discord") {
        state_.connect_requested.store(false);
        if (Status sent = send_control(discord::RpcControl::Disconnect); !sent) return fail(sent.error());
        return nullptr;
    }
    if (command == "reauthorize_discord") {
        state_.connect_requested.store(true);
        ss::delete_token(state_.config_dir);
        if (Status sent = send_control(discord::RpcControl::Reauthorize); !sent) return fail(sent.error());
        return nullptr;
    }
    if (command == "get_overlay_state") return discord::to_json(state_.overlay.snapshot());
    if (command == "set_click_through") {
        update_click_through(flag());
        return current_view();
    }
    if (command == "set_pinned") return set_pinned(flag());
    if (command == "set_alignment") return set_alignment(args.at("value").get<std::string>());
    if (command == "set_join_history_enabled") {
        const bool value = flag();
        return plain_setter([value](ss::Settings& s) { s.join_history_enabled = value; });
    }
    if (command == "set_launch_at_startup") return set_launch_at_startup(flag());
    if (command == "set_only_show_while_discord_running") return set_only_show_while_discord_running(flag());
    if (command == "set_opacity") {
        const auto value = static_cast<std::uint8_t>(std::clamp<std::int64_t>(args.at("value").get<std::int64_t>(), 20, 100));
        return plain_setter([value](ss::Settings& s) { s.opacity = value; });
    }
    if (command == "set_keep_names_visible") {
        const bool value = flag();
        return plain_setter([value](ss::Settings& s) { s.keep_names_visible = value; });
    }
    if (command == "open_discord_profile") return open_discord_profile(args.at("userId").get<std::string>());
    if (command == "get_join_history") return join_history_.list();
    if (command == "clear_join_history") {
        join_history_.clear();
        return ordered_json::array();
    }
    if (command == "open_settings") {
        desktop_.open_settings_window();
        return nullptr;
    }
    if (command == "config_dir") {
        const ConfigDir dir = resolve_config_dir();
        if (!dir) return fail(dir.error().chain());
        return dir->string();
    }
    if (command == "redirect_uri") return "http://localhost";
    if (command == "get_view_options") return ss::to_json(state_.view_options.snapshot());
    if (command == "set_view_options") return set_view_options(args.at("value"));
    return fail("command " + command + " not found");
}

// --- settings -----------------------------------------------------------------

template <class Store>
Result<ordered_json> Commands::plain_setter(Store store) {
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        store(*settings);
        if (Status saved = ss::save_settings(state_.config_dir, *settings); !saved) return fail(saved.error().chain());
        view = view_of(*settings);
    }
    emit_settings_changed(view);
    return view;
}

Result<ordered_json> Commands::save_credentials(const std::string& id, const std::string& secret) {
    auto settings = state_.settings.lock();
    settings->client_id = std::string(trim_unicode_whitespace(id));
    if (!secret.empty()) settings->client_secret = secret;
    if (Status saved = ss::save_settings(state_.config_dir, *settings); !saved) return fail(saved.error().chain());
    return view_of(*settings);
}

Result<ordered_json> Commands::set_pinned(bool value) {
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        settings->pinned = value;
        if (Status saved = ss::save_settings(state_.config_dir, *settings); !saved) return fail(saved.error().chain());
        desktop_.apply_pinned(value);
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
    return view;
}

Result<ordered_json> Commands::set_only_show_while_discord_running(bool value) {
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        settings->only_show_while_discord_running = value;
        if (Status saved = ss::save_settings(state_.config_dir, *settings); !saved) return fail(saved.error().chain());
        view = view_of(*settings);
    }
    if (!value) (void)desktop_.show_overlay();
    else if (!discord_running_()) desktop_.hide_overlay();
    emit_settings_changed(view);
    return view;
}

Result<ordered_json> Commands::set_launch_at_startup(bool value) {
    if (Status applied = desktop_.apply_launch_at_startup(value); !applied) return fail(applied.error().chain());
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        settings->launch_at_startup = value;
        if (Status saved = ss::save_settings(state_.config_dir, *settings); !saved) return fail(saved.error().chain());
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
    return view;
}

void Commands::update_click_through(bool value) {
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        if (settings->click_through == value) return;
        settings->click_through = value;
        (void)ss::save_settings(state_.config_dir, *settings);
        desktop_.apply_click_through(value);
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
    desktop_.broadcast("click-through-toast", value);
}

void Commands::toggle_click_through() { update_click_through(!state_.settings_snapshot().click_through); }

void Commands::update_alignment(bool right) {
    const ss::Alignment wanted = right ? ss::Alignment::Right : ss::Alignment::Left;
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        if (settings->alignment == wanted) return;
        settings->alignment = wanted;
        (void)ss::save_settings(state_.config_dir, *settings);
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
}

Result<ordered_json> Commands::set_alignment(const std::string& text) {
    const auto right = alignment_is_right(text);
    if (!right) return fail("alignment must be left or right");
    update_alignment(*right);
    return current_view();
}

Result<ordered_json> Commands::set_view_options(const nlohmann::json& changes) {
    ss::ViewOptions before;
    ss::ViewOptions options;
    {
        auto current = state_.view_options.lock();
        const auto changed = ss::with_changes(*current, changes);
        if (!changed) return fail(changed.error());
        if (Status saved = ss::save_view_options(state_.config_dir, *changed); !saved)
            return fail(saved.error().chain());
        before = *current;
        options = *current = *changed;
    }
    // Only the shape and the size of the rows move the window's edges: a
    // size the user dragged stays while rows merely hide.
    if (options.horizontal != before.horizontal || options.size != before.size) desktop_.apply_view_options(options);
    else desktop_.refresh_tray_menu();
    const ordered_json payload = ss::to_json(options);
    desktop_.broadcast("view-options-changed", payload);
    return payload;
}

// --- Discord ------------------------------------------------------------------

Status Commands::send_control(discord::RpcControl control) {
    auto sender = state_.control_sender.lock();
    if (!sender->has_value()) return fail("RPC task is not running");
    if (!(*sender)->send(control)) return fail("channel closed");
    return {};
}

Result<ordered_json> Commands::open_discord_profile(const std::string& user_id) {
    if (!is_discord_user_id(user_id)) return fail("That isn't a Discord user.");
    desktop_.allow_any_foreground();
    if (Status opened = desktop_.open_url("discord://-/users/" + user_id); !opened) return fail(opened.error().plain());
    return nullptr;
}

// --- tray ---------------------------------------------------------------------

void Commands::tray_action(const std::string& id) {
    if (id == "tray-show") (void)desktop_.show_overlay();
    else if (id == "tray-settings") desktop_.open_settings_window();
    else if (id == "tray-pin") tray_pin();
    else if (id == "tray-click-through") toggle_click_through();
    else if (id == "tray-align") update_alignment(state_.settings_snapshot().alignment != ss::Alignment::Right);
    else if (id == "tray-autostart") tray_autostart();
    else if (id.starts_with("tray-size-") || id == "tray-only-speaking" || id == "tray-horizontal" || id == "tray-hide-me")
        tray_view_option(id);
    else if (id == "tray-quit") {
        (void)send_control(discord::RpcControl::Disconnect);
        desktop_.quit(0);
    }
}

void Commands::tray_pin() {
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        settings->pinned = !settings->pinned;
        desktop_.apply_pinned(settings->pinned);
        (void)ss::save_settings(state_.config_dir, *settings);
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
}

void Commands::tray_view_option(const std::string& id) {
    const ss::ViewOptions now = state_.view_options.snapshot();
    nlohmann::json change;
    if (id == "tray-only-speaking") change["only_speaking"] = !now.only_speaking;
    else if (id == "tray-horizontal") change["horizontal"] = !now.horizontal;
    else if (id == "tray-hide-me") change["hide_me"] = !now.hide_me;
    else {
        for (const std::uint8_t size : ss::row_sizes)
            if (id == "tray-size-" + std::to_string(size)) change["size"] = size;
        if (change.is_null()) return;
    }
    if (const auto done = set_view_options(change); !done)
        PARLO_WARN("parlo_lib::commands", "could not change the layout: " + done.error().chain());
}

void Commands::tray_autostart() {
    const bool wanted = !state_.settings_snapshot().launch_at_startup;
    if (Status applied = desktop_.apply_launch_at_startup(wanted); !applied) {
        PARLO_WARN("parlo_lib::commands", "could not update launch-at-startup: " + applied.error().chain());
        return;
    }
    ordered_json view;
    {
        auto settings = state_.settings.lock();
        settings->launch_at_startup = wanted;
        (void)ss::save_settings(state_.config_dir, *settings);
        view = view_of(*settings);
    }
    desktop_.refresh_tray_menu();
    emit_settings_changed(view);
}

}  // namespace parlo::commands
