#pragma once
// When the overlay shows and hides by itself. Two wishes of the user limit it:
// "Only show while Discord is running" (a setting) and "Only while in a voice
// channel" (a view option); both must hold for the program to show it. The
// user's own Show (the tray, a second launch) always shows it, and holds
// against the voice option until the user's channel next changes.
//
// `overlay_move` is the rule; `OverlayVisibility` keeps its two facts of the
// moment (in a channel, shown by the user) and moves the window. Hiding when
// Discord goes away stays with the Discord watcher and the status rule.
#include <functional>

#include "commands/app_state.hpp"
#include "commands/desktop.hpp"

namespace parlo::commands {

// What makes the program look at the overlay's visibility again.
enum class VisibilityCause {
    automatic_show,   // connected, Discord seen again, the start: the overlay would show
    channel_changed,  // the user joined, left or switched a voice channel
    option_changed,   // "Only while in a voice channel" was just turned on or off
    user_show,        // the tray's Show, a click on the tray icon, a second launch
};

struct VisibilityFacts {
    bool only_while_discord_running = false;
    bool discord_running = false;
    bool only_in_voice = false;
    bool in_voice = false;
    bool shown_by_user = false;  // the user chose Show since the channel last changed
};

enum class OverlayMove { show, hide, keep };

OverlayMove overlay_move(VisibilityCause cause, const VisibilityFacts& facts);

// The rule applied to the window. Main thread only.
class OverlayVisibility {
public:
    OverlayVisibility(AppState& state, commands::Desktop& desktop, std::function<bool()> discord_running);

    // An automatic show, the user's Show, or the voice option flipped (the
    // view options already hold its new value).
    void apply(VisibilityCause cause);
    // The user's channel changed; `in_voice`: the user is in one now.
    void channel_changed(bool in_voice);

private:
    AppState& state_;
    commands::Desktop& desktop_;
    std::function<bool()> discord_running_;
    bool in_voice_ = false;
    bool shown_by_user_ = false;
};

}  // namespace parlo::commands
