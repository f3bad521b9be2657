#pragma once
// The desktop side built on Qt, as the commands and the start-up routine see
// it: it puts together the overlay window, the settings window and the tray
// icon, hands the windows the events that concern them, and adds the few
// system facilities (opening addresses, the foreground, start at login,
// quitting).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/config_dir.hpp"
#include "ui/desktop_motion.hpp"
#include "ui/geometry_saver.hpp"
#include "discord/overlay/overlay_state.hpp"
#include "ui/overlay_window.hpp"
#include "ui/settings_window.hpp"
#include "ui/startup_desktop.hpp"
#include "ui/state_pacing.hpp"
#include "ui/test_inspection.hpp"
#include "ui/tray_icon.hpp"
#include "ui/tray_menu.hpp"
#include "ui/view_commands.hpp"

namespace parlo::ui {

class QtDesktop : public ui::StartupDesktop {
public:
    struct Wiring {
        CommandFn run_command;                                   // the windows' commands
        ViewSources sources;                                     // the state the windows show
        std::function<discord::overlay::OverlayState()> overlay_state;
        std::function<TrayFlags()> tray_flags;                   // read under the settings lock
        std::function<void(const std::string& id)> tray_action;  // a tray item was chosen
        std::function<base::ConfigDir()> config_dir;
        GeometrySaver::Scheduler schedule_save;                  // runs the debounced save off the main thread
        std::function<void()> toggle_click_through;              // the click chord fired (main thread)
    };

    explicit QtDesktop(Wiring wiring);

    // ui::StartupDesktop, main thread.
    bool overlay_exists() override { return true; }
    void prepare_overlay_flags() override;
    void restore_geometry(const storage::ViewOptions& layout) override { overlay_.restore_geometry(layout); }
    void remember_current_geometry() override { overlay_.remember_current_geometry(); }
    std::uintptr_t overlay_native_handle() override { return overlay_.native_handle(); }
    void start_topmost_keeper() override { overlay_.start_topmost_keeper(); }
    void start_click_chord(std::uintptr_t native_window) override;
    base::Status create_tray() override { return tray_.create(); }
    void apply_app_icon() override;

    // commands::Desktop, any thread.
    base::Status show_overlay() override;
    void show_overlay_without_focus() override { overlay_.show(/*activate=*/false); }
    void hide_overlay() override { overlay_.hide(); }
    // Quit: the overlay's placement, when one waits to be saved.
    void flush_placement() { overlay_.flush_placement(); }
    void apply_click_through(bool on) override { overlay_.set_click_through(on); }
    void pin_overlay_in_place(bool pinned) override;
    void refresh_tray_menu() override { tray_.refresh_menu(); }
    void apply_view_options(const storage::ViewOptions& options, std::optional<storage::WindowSize> resize_to) override;
    std::optional<storage::WindowSize> overlay_layout_size() override { return overlay_.layout_size(); }
    void open_settings_window() override { settings_.open(); }
    // An event for the windows: settings-changed, pin-changed,
    // click-through-toast, view-options-changed, join-history-updated.
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override;
    // The overlay state changed (any thread): the windows read it on the
    // main thread, once for however many changes came meanwhile and at most
    // once a frame.
    void overlay_state_changed();
    std::optional<bool> desktop_reduces_motion() override { return desktop_asks_reduced_motion(); }
    base::Status open_url(const std::string& url) override;
    void allow_any_foreground() override;
    base::Status apply_launch_at_startup(bool enabled) override;
    void quit(int exit_code) override;

private:
    // The user closed the overlay window (main thread).
    void overlay_closed();
    // Brings the windows up to the overlay state (main thread).
    void show_overlay_state();

    Wiring wiring_;
    ViewCommands commands_;
    OverlayWindow overlay_;
    SettingsWindow settings_;
    TrayIcon tray_;
    std::atomic<bool> overlay_state_due_{false};
    StatePacing overlay_state_pacing_{16};
    EventSink inspection_;
};

}  // namespace parlo::ui
