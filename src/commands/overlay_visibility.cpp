#include "commands/overlay_visibility.hpp"

namespace parlo::commands {

OverlayMove overlay_move(VisibilityCause cause, const VisibilityFacts& f) {
    const bool discord_allows = !f.only_while_discord_running || f.discord_running;
    switch (cause) {
        case VisibilityCause::user_show: return OverlayMove::show;
        case VisibilityCause::automatic_show:
            return discord_allows && (!f.only_in_voice || f.in_voice || f.shown_by_user) ? OverlayMove::show
                                                                                         : OverlayMove::keep;
        case VisibilityCause::channel_changed:
            // A channel change ends the user's Show: the option decides again.
            if (!f.only_in_voice) return OverlayMove::keep;
            return discord_allows && f.in_voice ? OverlayMove::show : OverlayMove::hide;
        case VisibilityCause::option_changed:
            if (f.only_in_voice) return f.in_voice ? OverlayMove::keep : OverlayMove::hide;
            return discord_allows ? OverlayMove::show : OverlayMove::keep;
    }
    return OverlayMove::keep;
}

OverlayVisibility::OverlayVisibility(AppState& state, commands::Desktop& desktop, std::function<bool()> discord_running)
    : state_(state), desktop_(desktop), discord_running_(std::move(discord_running)) {}

void OverlayVisibility::apply(VisibilityCause cause) {
    // The user's latest wish counts: a Show, or the option just flipped.
    if (cause == VisibilityCause::user_show) shown_by_user_ = true;
    if (cause == VisibilityCause::option_changed) shown_by_user_ = false;
    VisibilityFacts facts;
    facts.only_while_discord_running = state_.settings_snapshot().only_show_while_discord_running;
    facts.only_in_voice = state_.view_options.snapshot().only_in_voice;
    facts.in_voice = in_voice_;
    facts.shown_by_user = shown_by_user_;
    // Automatic shows come when Discord is there (connected, or just seen by
    // the watcher), and in a channel it evidently runs; only turning the voice
    // option off needs a look, which walks the process list.
    facts.discord_running = cause == VisibilityCause::automatic_show || in_voice_ ||
                            (facts.only_while_discord_running && cause == VisibilityCause::option_changed &&
                             discord_running_());
    switch (overlay_move(cause, facts)) {
        case OverlayMove::show:
            // Only the user's own Show may take the keyboard focus: every
            // other show (Discord seen, connected, a channel joined, an
            // option) comes while the user plays.
            if (cause == VisibilityCause::user_show)
                (void)desktop_.show_overlay();
            else
                desktop_.show_overlay_without_focus();
            break;
        case OverlayMove::hide: desktop_.hide_overlay(); break;
        case OverlayMove::keep: break;
    }
}

void OverlayVisibility::channel_changed(bool in_voice) {
    in_voice_ = in_voice;
    shown_by_user_ = false;
    apply(VisibilityCause::channel_changed);
}

}  // namespace parlo::commands
