#include "app/startup.hpp"

#include "logging/log.hpp"
#include "storage/settings_store.hpp"

namespace parlo::lib {
namespace ss = settings_store;

void setup_app(AppState& state, StartupDesktop& desktop, const StartupHooks& hooks) {
    // 1. The log; nothing is logged before this. Files that others could
    // read (left so by an older version) become the user's alone.
    hooks.init_logging(state.config_dir);
    keep_user_files_private(state.config_dir);

    // 2-3. Settings and join history.
    const ss::Settings settings = ss::load_settings(state.config_dir);
    state.settings.replace(settings);
    const ss::ViewOptions view_options = ss::load_view_options(state.config_dir);
    state.view_options.replace(view_options);
    hooks.load_join_history();

    // 4. The overlay window: flags, placement, keeper and chord.
    if (desktop.overlay_exists()) {
        desktop.prepare_overlay_flags();
        desktop.restore_geometry(view_options);
        desktop.remember_current_geometry();
        if (const std::uintptr_t native = desktop.overlay_native_handle(); native != 0) {
            desktop.start_topmost_keeper();
            desktop.start_click_chord(native);
        }
    }

    // 5-6. Pinned and click-through as saved.
    desktop.apply_pinned(settings.pinned);
    desktop.apply_click_through(settings.click_through);

    // 7. The start-at-login entry follows the setting.
    if (Status applied = desktop.apply_launch_at_startup(settings.launch_at_startup); !applied)
        PARLO_WARN("parlo_lib", "could not apply launch-at-startup: " + applied.error().chain());

    // 8. One save, so the file exists and holds every field.
    (void)ss::save_settings(state.config_dir, settings);

    // 9-10. Tray and icon.
    if (Status tray = desktop.create_tray(); !tray)
        PARLO_WARN("parlo_lib", "could not create tray icon: " + tray.error().chain());
    desktop.refresh_tray_menu();
    desktop.apply_app_icon();

    // 11. First appearance: a start at login begins hidden, and so does a
    // start without Discord when the user only wants the overlay with it.
    const ss::Settings current = state.settings_snapshot();
    if (hooks.launched_at_login() || (current.only_show_while_discord_running && !hooks.discord_running()))
        desktop.hide_overlay();
    else
        (void)desktop.show_overlay();

    // 12. The RPC task and its control channel.
    auto [sender, receiver] = discord::make_channel<discord::RpcControl>();
    hooks.start_rpc_task(std::move(receiver));
    state.control_sender.replace(sender);

    // 13. Connect at once when the user has credentials and a stored token.
    if (ss::has_credentials(state.settings_snapshot())) {
        const auto token = ss::load_token(state.config_dir);
        if (token && !token->access_token.empty()) {
            state.connect_requested.store(true);
            sender.send(discord::RpcControl::Connect);
        }
    }

    // 14. The Discord watcher.
    hooks.start_discord_watch();
}

void nudge_connect(AppState& state) {
    if (!state.connect_requested.load()) return;
    if (!ss::has_credentials(state.settings_snapshot())) return;
    auto sender = state.control_sender.lock();
    if (sender->has_value()) (void)(*sender)->send(discord::RpcControl::Connect);
}

}  // namespace parlo::lib
