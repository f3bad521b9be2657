#include "commands/overlay_visibility.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_desktop.hpp"
#include "support/scratch_config.hpp"

namespace parlo::commands {
namespace {

using Cause = VisibilityCause;
using Move = OverlayMove;

// Every cause against the facts that matter to it. Columns: Discord-only
// setting, Discord running, voice-only option, in a channel, shown by the user.
TEST(OverlayVisibilityRule, BothWishesMustHoldAndTheUsersShowWins) {
    struct Case {
        Cause cause;
        VisibilityFacts facts;
        Move expected;
    };
    const Case cases[] = {
        // Automatic shows: unchanged without the voice option.
        {Cause::automatic_show, {false, false, false, false, false}, Move::show},
        {Cause::automatic_show, {true, true, false, false, false}, Move::show},
        {Cause::automatic_show, {true, false, false, false, false}, Move::keep},
        // With it, only in a channel, or after the user's own Show.
        {Cause::automatic_show, {true, true, true, false, false}, Move::keep},
        {Cause::automatic_show, {true, true, true, true, false}, Move::show},
        {Cause::automatic_show, {false, false, true, false, true}, Move::show},
        {Cause::automatic_show, {true, false, true, true, true}, Move::keep},

        // Channel changes move the window only under the voice option.
        {Cause::channel_changed, {false, false, false, true, false}, Move::keep},
        {Cause::channel_changed, {false, false, false, false, false}, Move::keep},
        {Cause::channel_changed, {true, true, true, true, false}, Move::show},
        {Cause::channel_changed, {false, false, true, true, false}, Move::show},
        {Cause::channel_changed, {true, true, true, false, false}, Move::hide},
        {Cause::channel_changed, {false, true, true, false, true}, Move::hide},
        {Cause::channel_changed, {true, false, true, true, false}, Move::hide},

        // The option turned on hides outside voice; turned off it shows where Discord allows.
        {Cause::option_changed, {false, false, true, false, false}, Move::hide},
        {Cause::option_changed, {false, false, true, false, true}, Move::hide},
        {Cause::option_changed, {false, false, true, true, false}, Move::keep},
        {Cause::option_changed, {false, false, false, false, false}, Move::show},
        {Cause::option_changed, {true, true, false, false, false}, Move::show},
        {Cause::option_changed, {true, false, false, false, false}, Move::keep},

        // The user's Show always shows.
        {Cause::user_show, {true, false, true, false, false}, Move::show},
        {Cause::user_show, {false, false, false, false, false}, Move::show},
    };
    for (const Case& c : cases) {
        const VisibilityFacts& f = c.facts;
        EXPECT_EQ(overlay_move(c.cause, f), c.expected)
            << "cause " << static_cast<int>(c.cause) << " discord-only " << f.only_while_discord_running << " running "
            << f.discord_running << " voice-only " << f.only_in_voice << " in voice " << f.in_voice << " shown "
            << f.shown_by_user;
    }
}

// The keeper over a minute of a user's evening: the Show lasts until the next
// channel change, and only the user's Show may take the keyboard focus.
TEST(OverlayVisibility, TheUsersShowLastsUntilTheNextChannelChange) {
    testing::ScratchConfig config;
    AppState state;
    state.config_dir = config.dir();
    storage::Settings settings;
    settings.only_show_while_discord_running = true;
    state.settings.replace(settings);
    storage::ViewOptions view;
    view.only_in_voice = true;
    state.view_options.replace(view);
    testing::FakeDesktop desktop;
    int probes = 0;
    OverlayVisibility visibility(state, desktop, [&] {
        ++probes;
        return true;
    });
    using Calls = std::vector<std::string>;

    visibility.apply(Cause::automatic_show);  // connected, in no channel
    EXPECT_EQ(desktop.calls, Calls{});
    visibility.channel_changed(true);
    visibility.channel_changed(false);
    EXPECT_EQ(desktop.calls, (Calls{"show-unfocused", "hide"}));

    desktop.clear();
    visibility.apply(Cause::user_show);
    visibility.apply(Cause::automatic_show);
    EXPECT_EQ(desktop.calls, (Calls{"show", "show-unfocused"})) << "the Show holds outside voice";
    visibility.channel_changed(true);
    visibility.channel_changed(false);
    visibility.apply(Cause::automatic_show);
    EXPECT_EQ(desktop.calls, (Calls{"show", "show-unfocused", "show-unfocused", "hide"})) << "until the channel changed";
    EXPECT_EQ(probes, 0) << "none of that needs a look for Discord";

    // Turning the option off shows the overlay where Discord runs.
    desktop.clear();
    view.only_in_voice = false;
    state.view_options.replace(view);
    visibility.apply(Cause::option_changed);
    EXPECT_EQ(desktop.calls, Calls{"show-unfocused"});
    EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace parlo::commands
