/*
 * Stands in for the desktop by writing requests down as short strings instead of carrying them
 * out, while broadcasts go to a separate list with their payloads. A test sets the public fields
 * first to choose what the desktop reports back, runs the code under test, then compares the
 * recorded lists. Nothing here locks, so calls and checks must not overlap across threads.
 */
#pragma once
// A desktop that records what the program asks of it, for the command and
// start-up tests.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup.hpp"

namespace parlo::testing {

class FakeDesktop : public ui::StartupDesktop {
public:
    // Everything asked, in order: "show", "show-unfocused", "hide", "click-through=true",
    // "pinned=false", "tray-menu", "settings-window", "allow-foreground",
    // "open discord://...", "autostart=true", "quit 0", and the start-up steps.
    std::vector<std::string> calls;
    // Broadcast events, in order.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events;

    // When false, showing the overlay fails and the requests to hide it, pin it or make it
    // click-through leave no trace. Requests such as "tray-menu" or "view-options" are still
    // recorded.
    bool has_overlay = true;
    storage::WindowSize overlay_size{320, 480};  // what overlay_layout_size gives
    std::uintptr_t native_handle = 0x42;
    // A default status means success, the same value show_overlay returns when it works. The
    // request is recorded before this result is returned, so a failing one still appears in calls.
    base::Status open_result;
    base::Status autostart_result;
    base::Status tray_result;
    std::optional<bool> reduces_motion;  // what desktop_reduces_motion gives

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& e : events) names.push_back(e.first);
        return names;
    }
    // Empties only the records; the chosen results and has_overlay stay as the test set them.
    void clear() {
        calls.clear();
        events.clear();
    }

    base::Status show_overlay() override {
        if (!has_overlay) return base::fail("Overlay window is missing.");
        calls.push_back("show");
        return {};
    }
    void show_overlay_without_focus() override {
        if (has_overlay) calls.push_back("show-unfocused");
    }
    void hide_overlay() override {
        if (has_overlay) calls.push_back("hide");
    }
    void apply_click_through(bool on) override {
        if (has_overlay) calls.push_back(std::string("click-through=") + (on ? "true" : "false"));
    }
    void pin_overlay_in_place(bool pinned) override {
        if (!has_overlay) return;
        calls.push_back(std::string("pinned=") + (pinned ? "true" : "false"));
        // Pinning leaves a trace in both lists: "pinned=true" in calls, and "pin-changed" with the
        // payload true in events.
        broadcast("pin-changed", pinned);
    }
    void refresh_tray_menu() override { calls.push_back("tray-menu"); }
    // "view-options {...} 560x150" (with the size a change of layout gives).
    void apply_view_options(const storage::ViewOptions& o, std::optional<storage::WindowSize> resize_to) override {
        std::string call = "view-options " + storage::to_json(o).dump();
        // Without a new size the entry ends after the JSON, so a test can tell a plain change of
        // options from one that also resizes.
        if (resize_to) call += " " + std::to_string(resize_to->width) + "x" + std::to_string(resize_to->height);
        calls.push_back(call);
    }
    std::optional<storage::WindowSize> overlay_layout_size() override {
        if (!has_overlay) return std::nullopt;
        // Stays as the test set it: a resize passed to apply_view_options is recorded but does not
        // change this size.
        return overlay_size;
    }
    void open_settings_window() override { calls.push_back("settings-window"); }
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override {
        // Kept out of calls, so the order of a broadcast relative to other requests can't be read
        // from the lists.
        events.emplace_back(std::string(event), payload);
    }
    std::optional<bool> desktop_reduces_motion() override { return reduces_motion; }
    base::Status open_url(const std::string& url) override {
        calls.push_back("open " + url);
        return open_result;
    }
    void allow_any_foreground() override { calls.push_back("allow-foreground"); }
    base::Status apply_launch_at_startup(bool enabled) override {
        calls.push_back(std::string("autostart=") + (enabled ? "true" : "false"));
        return autostart_result;
    }
    // Only recorded, so the caller carries on running after it.
    void quit(int code) override { calls.push_back("quit " + std::to_string(code)); }

    bool overlay_exists() override { return has_overlay; }
    void prepare_overlay_flags() override { calls.push_back("overlay-flags"); }
    // The options passed in are not recorded, so a test can check that this step ran and when, but
    // not with what.
    void restore_geometry(const storage::ViewOptions&) override { calls.push_back("restore-geometry"); }
    void remember_current_geometry() override { calls.push_back("remember-geometry"); }
    std::uintptr_t overlay_native_handle() override { return native_handle; }
    void start_topmost_keeper() override { calls.push_back("topmost-keeper"); }
    void start_click_chord(std::uintptr_t) override { calls.push_back("click-chord"); }
    base::Status create_tray() override {
        calls.push_back("create-tray");
        return tray_result;
    }
    void apply_app_icon() override { calls.push_back("app-icon"); }
};

}  // namespace parlo::testing
