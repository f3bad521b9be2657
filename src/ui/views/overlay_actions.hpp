#pragma once
// What the overlay and its user card ask of the program: the window's
// settings, the settings window, connecting, moving the window, and the
// member's profile and volume. Settings changes answer with the settings as
// they now are, or none when the change failed (the program logs it and the
// overlay keeps its state).
#include "storage/settings_store.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace parlo::ui::views {

// Called once, on the main thread: none on success, else the failure's text
// for the user (an answer that comes from another thread is posted there).
using ActionDone = std::function<void(std::optional<QString> error)>;

struct CardActions {
    std::function<void(const std::string& user_id, ActionDone done)> open_profile;
    // `volume` is in Discord's unit (100 is the normal level), 0..200 and
    // fractional: the slider's curve, as it maps the position.
    std::function<void(const std::string& user_id, double volume, ActionDone done)> set_volume;
};

struct OverlayActions {
    std::function<std::optional<storage::SettingsView>(bool pinned)> set_pinned;
    std::function<std::optional<storage::SettingsView>(bool click_through)> set_click_through;
    std::function<std::optional<storage::SettingsView>(storage::Alignment alignment)> set_alignment;
    std::function<void()> open_settings;
    std::function<void()> connect_discord;
    // The primary button went down on the drag handle: the window moves with the pointer.
    std::function<void()> start_window_drag;
    CardActions card;
};

}  // namespace parlo::ui::views
