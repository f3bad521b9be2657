#include "app/startup.hpp"

#include <filesystem>
#include <system_error>

#include "commands/overlay_visibility.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"

namespace parlo::app {

namespace {

// The overlay window: flags, placement, the topmost keeper and the chord.
void prepare_overlay(ui::StartupDesktop& desktop, const storage::ViewOptions& view_options) {
    if (!desktop.overlay_exists()) return;
    desktop.prepare_overlay_flags();
    desktop.restore_geometry(view_options);
    desktop.remember_current_geometry();
    if (const std::uintptr_t native = desktop.overlay_native_handle(); native != 0) {
        desktop.start_topmost_keeper();
        desktop.start_click_chord(native);
    }
}

// Pinned, click-through and the start-at-login entry as saved; then one
// save, so the file exists and holds every field.
void apply_saved_settings(const commands::AppState& state, ui::StartupDesktop& desktop, const storage::Settings& settings) {
    desktop.pin_overlay_in_place(settings.pinned);
    desktop.apply_click_through(settings.click_through);
    if (base::Status applied = desktop.apply_launch_at_startup(settings.launch_at_startup); !applied)
        PARLO_WARN("parlo_lib", "could not apply launch-at-startup: " + applied.error().chain());
    (void)storage::save_settings(state.config_dir, settings);
}

void create_tray(ui::StartupDesktop& desktop) {
    if (base::Status tray = desktop.create_tray(); !tray)
        PARLO_WARN("parlo_lib", "could not create tray icon: " + tray.error().chain());
    desktop.refresh_tray_menu();
    desktop.apply_app_icon();
}

// A start at login begins hidden, and so does a start without Discord when
// the user only wants the overlay with it, and every start when the user only
// wants it in a voice channel (nothing is connected yet). Nobody is left
// without a window: the settings window opens at the very first start, and
// whenever the overlay starts hidden with no tray icon to be seen. A start at
// login stays quiet.
void first_appearance(const commands::AppState& state, ui::StartupDesktop& desktop, const StartupHooks& hooks, bool first_start) {
    const storage::Settings current = state.settings_snapshot();
    const bool at_login = hooks.launched_at_login();
    bool show = !at_login;
    if (show) {
        const commands::VisibilityFacts facts{
            .only_while_discord_running = current.only_show_while_discord_running,
            .discord_running = current.only_show_while_discord_running && hooks.discord_running(),
            .only_in_voice = state.view_options.snapshot().only_in_voice,
        };
        show = commands::overlay_move(commands::VisibilityCause::automatic_show, facts) == commands::OverlayMove::show;
    }
    if (show) (void)desktop.show_overlay();
    else desktop.hide_overlay();
    if (at_login) return;
    const bool tray_shown = !hooks.tray_host_available || hooks.tray_host_available();
    if (first_start || (!show && !tray_shown)) desktop.open_settings_window();
}

// The RPC task and its control channel; it connects at once when the user
// has credentials and a stored token.
void start_rpc_task(commands::AppState& state, const StartupHooks& hooks) {
    auto [sender, receiver] = base::make_channel<discord::rpc::RpcControl>();
    hooks.start_rpc_task(std::move(receiver));
    state.control_sender.replace(sender);
    if (!storage::has_credentials(state.settings_snapshot())) return;
    const auto token = storage::load_token(state.config_dir);
    if (token && !token->access_token.empty()) {
        state.connect_requested.store(true);
        sender.send(discord::rpc::RpcControl::Connect);
    }
}

}  // namespace

void setup_app(commands::AppState& state, ui::StartupDesktop& desktop, const StartupHooks& hooks) {
    // The log first: nothing is logged before it. Files that others could
    // read (left so by an older version) become the user's alone.
    hooks.init_logging(state.config_dir);
    keep_user_files_private(state.config_dir);

    // Before anything writes it: no settings file means the very first start.
    std::error_code missing;
    const bool first_start =
        state.config_dir && !std::filesystem::exists(*state.config_dir / "settings.json", missing) && !missing;
    storage::Settings settings = storage::load_settings(state.config_dir);
    // A copy run from a build or source folder never registers itself to
    // start at login before the user asks for it.
    if (first_start && hooks.start_at_login_by_default && !hooks.start_at_login_by_default())
        settings.launch_at_startup = false;
    state.settings.replace(settings);
    const storage::ViewOptions view_options = storage::load_view_options(state.config_dir);
    state.view_options.replace(view_options);
    hooks.load_join_history();

    prepare_overlay(desktop, view_options);
    apply_saved_settings(state, desktop, settings);
    create_tray(desktop);
    first_appearance(state, desktop, hooks, first_start);
    start_rpc_task(state, hooks);
    hooks.start_discord_watch();
}

void nudge_connect(commands::AppState& state) {
    if (!state.connect_requested.load()) return;
    if (!storage::has_credentials(state.settings_snapshot())) return;
    // Only a stored token signs in without asking the user: the watcher
    // never makes Discord show its approval prompt.
    const auto token = storage::load_token(state.config_dir);
    if (!token || token->access_token.empty()) return;
    auto sender = state.control_sender.lock();
    if (sender->has_value()) (void)(*sender)->send(discord::rpc::RpcControl::AutoConnect);
}

}  // namespace parlo::app
