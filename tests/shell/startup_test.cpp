/*
 * Runs setup_app against a fake desktop and recording hooks, then checks which steps ran, in what
 * order, and what was left on disk. The desktop and the hooks write to one call list, so window
 * work and background tasks compare as a single sequence. Settings, view options and token files
 * in a scratch folder are the input, along with the answers the hooks give. The hook that starts
 * the RPC task keeps the receiving end of the control channel, from which sent() reads the
 * connection requests. Table tests use a new state and folder for each case.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "support/fake_desktop.hpp"
#include "logging/log.hpp"
#include "support/scratch_config.hpp"
#include "storage/settings_store.hpp"

namespace parlo::app {
namespace {
using Calls = std::vector<std::string>;

// Two hooks, tray_host_available and start_at_login_by_default, keep whatever StartupHooks gives
// them; the tests about those answers set their own.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        state.config_dir = config.dir();
        // Keeps the message alone, without level or the other text, so tests can compare the log
        // as plain strings.
        logging::set_observer([this](logging::Level, std::string_view, std::string_view m) { log.emplace_back(m); });
        hooks.init_logging = [this](const base::ConfigDir&) { desktop.calls.push_back("log"); };
        hooks.load_join_history = [this] { desktop.calls.push_back("join-history"); };
        // This hook and the next read the members when called, so a test can change the answer
        // between two starts without setting the hook again.
        hooks.launched_at_login = [this] { return at_login; };
        hooks.discord_running = [this] { return discord_running; };
        // Stands in for the real task: nothing consumes the messages, so they wait in the channel
        // until sent() asks for them.
        hooks.start_rpc_task = [this](discord::rpc::ControlReceiver r) {
            desktop.calls.push_back("rpc-task");
            receiver = std::move(r);
        };
        hooks.start_discord_watch = [this] { desktop.calls.push_back("discord-watch"); };
    }
    // The observer captures this fixture, so it has to be gone before the fixture is.
    ~StartupTest() override { logging::set_observer({}); }

    // The control messages sent so far.
    std::vector<discord::rpc::RpcControl> sent() {
        // Each pass starts one receive and runs the loop for up to 20 ms. A message asks for
        // another pass; an empty channel lets the time run out and ends the loop. With one Connect
        // waiting, that makes two passes.
        std::vector<discord::rpc::RpcControl> got;
        for (bool more = true; more;) {
            more = false;
            receiver.receive(boost::asio::bind_executor(io, [&](auto, std::optional<discord::rpc::RpcControl> c) {
                if (c) got.push_back(*c), more = true;
            }));
            io.run_for(std::chrono::milliseconds(20));
            // Once a receive has completed, the context has run out of work and counts as stopped;
            // without the restart the next run_for would return at once and miss any further
            // message.
            io.restart();
        }
        return got;
    }

    boost::asio::io_context io;
    testing::ScratchConfig config;
    commands::AppState state;
    testing::FakeDesktop desktop;
    StartupHooks hooks;
    discord::rpc::ControlReceiver receiver;
    bool at_login = false;
    bool discord_running = true;
    std::vector<std::string> log;
};

TEST_F(StartupTest, RunsEveryStepInOrderAndLeavesACompleteSettingsFile) {
    // Without even the folder this is a very first start, and setup_app has to create the folder
    // before it can save settings.
    std::filesystem::remove_all(config.dir());
    setup_app(state, desktop, hooks);
    EXPECT_EQ(desktop.calls,
              (Calls{"log", "join-history", "overlay-flags", "restore-geometry", "remember-geometry", "topmost-keeper",
                     "click-chord", "pinned=false", "click-through=false", "autostart=true", "create-tray",
                     "tray-menu", "app-icon", "show", "settings-window", "rpc-task", "discord-watch"}))
        << "the very first start opens the settings window";
    // The event goes out once although the pin is off, so a listener learns the state at the start
    // either way.
    EXPECT_EQ(desktop.event_names(), std::vector<std::string>{"pin-changed"});
    const auto text = config.read("settings.json");
    ASSERT_TRUE(text.has_value());
    // What was written must read back as the defaults.
    EXPECT_EQ(storage::parse_settings(*text), storage::Settings{});
    EXPECT_TRUE(state.control_sender.snapshot().has_value());
    EXPECT_TRUE(sent().empty()) << "no token: no automatic connection";
    EXPECT_FALSE(state.connect_requested.load());
    EXPECT_TRUE(log.empty());
}

TEST_F(StartupTest, LoadedSettingsDecidePinClickThroughAndTheStartupEntry) {
    config.write("settings.json", R"({"pinned": true, "click_through": true, "launch_at_startup": false})");
    setup_app(state, desktop, hooks);
    EXPECT_TRUE(state.settings_snapshot().pinned);
    // Searched for as an unbroken run: the three steps must follow each other in this order, while
    // the steps around them are left to the test above.
    const Calls expected_middle{"pinned=true", "click-through=true", "autostart=false"};
    EXPECT_NE(std::search(desktop.calls.begin(), desktop.calls.end(), expected_middle.begin(), expected_middle.end()),
              desktop.calls.end());
    EXPECT_EQ(desktop.events.at(0).second, true);
}

// Starting at login is on before the user chose only for an installed
// program; what the user saved holds either way.
TEST_F(StartupTest, OnlyAnInstalledProgramStartsAtLoginUnasked) {
    struct Case {
        const char* name;
        const char* saved;  // nullptr: the very first start
        bool installed;
        bool on;
    };
    // In the second case nothing is saved and the program is not installed, so the option is
    // applied as off. In the third the saved true wins over the same answer from the hook.
    const Case cases[] = {
        {"first start, installed", nullptr, true, true},
        {"first start, from a build folder", nullptr, false, false},
        {"chosen on, from a build folder", R"({"launch_at_startup": true})", false, true},
        {"chosen off, installed", R"({"launch_at_startup": false})", true, false},
    };
    for (const Case& c : cases) {
        testing::ScratchConfig scratch;
        commands::AppState fresh;
        fresh.config_dir = scratch.dir();
        if (c.saved) scratch.write("settings.json", c.saved);
        // Refers to the current case, so it has to be set anew in each round before setup_app
        // calls it.
        hooks.start_at_login_by_default = [&c] { return c.installed; };
        // The desktop is shared by the cases; calls left from the one before would spoil the count
        // of one.
        desktop.clear();
        setup_app(fresh, desktop, hooks);
        const std::string applied = c.on ? "autostart=true" : "autostart=false";
        EXPECT_EQ(std::ranges::count(desktop.calls, applied), 1) << c.name;
        EXPECT_EQ(fresh.settings_snapshot().launch_at_startup, c.on) << c.name << ": the option shows what was applied";
        // The default that was applied is saved as well, so a later start finds it in the file
        // like a choice of the user's.
        const auto text = scratch.read("settings.json");
        ASSERT_TRUE(text.has_value()) << c.name;
        ASSERT_TRUE(storage::parse_settings(*text)) << c.name;
        EXPECT_EQ(storage::parse_settings(*text)->launch_at_startup, c.on) << c.name;
        receiver = {};
    }
}

// The overlay's first appearance, and the settings window whenever nothing
// else would be seen: at the very first start, or with the overlay hidden
// and no tray host. Never at a start at login.
TEST_F(StartupTest, FirstAppearance) {
    struct Case {
        bool at_login;
        bool only_show;
        bool discord;
        const char* first;
        bool tray = true;
        bool first_start = false;
        bool settings_window = false;
        bool only_in_voice = false;  // nothing is connected at the start: no channel yet
    };
    // The overlay is shown if the start is not at login, Discord runs or is not required, and
    // only_in_voice is off. The row {false, false, true, "hide", true, false, false, true} has
    // Discord running and not required, yet hides because no channel is joined.
    const Case cases[] = {
        {false, true, true, "show"},
        {false, true, false, "hide"},
        {false, false, false, "show"},
        {true, false, true, "hide"},
        {true, true, true, "hide"},
        {false, true, false, "hide", false, false, true},  // hidden, no tray icon to be seen
        {false, true, true, "show", false, false, false},  // the overlay is there
        {true, true, false, "hide", false, false, false},  // at login: quiet
        {false, true, false, "hide", true, true, true},    // the very first start
        {false, true, true, "show", true, true, true},
        {true, true, false, "hide", true, true, false},
        {false, false, true, "hide", true, false, false, true},  // only in voice, with a tray icon
        {false, true, true, "hide", true, false, false, true},
        {false, false, true, "hide", false, false, true, true},  // only in voice, no tray icon
    };
    for (const Case& c : cases) {
        testing::ScratchConfig scratch;
        commands::AppState fresh;
        fresh.config_dir = scratch.dir();
        storage::Settings s;
        s.only_show_while_discord_running = c.only_show;
        // A missing settings file is what makes a first start, so such a row cannot pass its
        // only_show in; the assertion keeps it in line with the default. The other rows save a
        // file even where it holds nothing but defaults.
        if (c.first_start) {
            // Defaults: the overlay only shows with Discord.
            ASSERT_TRUE(c.only_show);
        } else {
            ASSERT_TRUE(storage::save_settings(scratch.dir(), s));
        }
        if (c.only_in_voice) {
            // View options are saved apart from the settings, and like them must be on disk before
            // setup_app runs.
            storage::ViewOptions view;
            view.only_in_voice = true;
            ASSERT_TRUE(storage::save_view_options(scratch.dir(), view));
        }
        at_login = c.at_login;
        discord_running = c.discord;
        hooks.tray_host_available = [&c] { return c.tray; };
        desktop.clear();
        setup_app(fresh, desktop, hooks);
        // Exactly one call counts: an overlay shown twice and never hidden would be reported as
        // "neither".
        const bool shown = std::ranges::count(desktop.calls, "show") == 1;
        const bool hidden = std::ranges::count(desktop.calls, "hide") == 1;
        const std::string trace = "at login " + std::to_string(c.at_login) + ", only with Discord " +
                                  std::to_string(c.only_show) + ", Discord " + std::to_string(c.discord) + ", tray " +
                                  std::to_string(c.tray) + ", first start " + std::to_string(c.first_start) +
                                  ", only in voice " + std::to_string(c.only_in_voice);
        EXPECT_EQ(std::string(shown ? "show" : hidden ? "hide" : "neither"), c.first) << trace;
        EXPECT_EQ(std::ranges::count(desktop.calls, "settings-window"), c.settings_window ? 1 : 0) << trace;
        receiver = {};
    }
}

TEST_F(StartupTest, ConnectsAtOnceOnlyWithCredentialsAndANonEmptyStoredToken) {
    struct Case {
        const char* settings;
        const char* token;  // nullptr: no token file
        bool connects;
    };
    // Settings that name no credentials still connect when there is a token, so the defaults
    // suffice. An empty access token counts as none despite the refresh token beside it, and a
    // secret made of two spaces counts as missing.
    const Case cases[] = {
        {"{}", R"({"access_token": "a", "refresh_token": "r"})", true},
        {"{}", R"({"access_token": "", "refresh_token": "r"})", false},
        {"{}", nullptr, false},
        {R"({"client_id": "1234", "client_secret": "s"})", R"({"access_token": "a", "refresh_token": "r"})", true},
        {R"({"client_id": "1234", "client_secret": "  "})", R"({"access_token": "a", "refresh_token": "r"})", false},
    };
    for (const Case& c : cases) {
        testing::ScratchConfig scratch;
        commands::AppState fresh;
        fresh.config_dir = scratch.dir();
        scratch.write("settings.json", c.settings);
        if (c.token) scratch.write("token.json", c.token);
        setup_app(fresh, desktop, hooks);
        EXPECT_EQ(fresh.connect_requested.load(), c.connects) << c.settings << " " << (c.token ? c.token : "none");
        // Compares the whole list, so a second Connect would fail as surely as a missing one.
        EXPECT_EQ(sent(), c.connects ? std::vector{discord::rpc::RpcControl::Connect} : std::vector<discord::rpc::RpcControl>{})
            << c.settings << " " << (c.token ? c.token : "none");
        // Let go while this case's state still exists; the next start hands over its own receiver.
        receiver = {};
    }
}

TEST_F(StartupTest, MissingPiecesAreSkippedOrLoggedButNeverStopTheStart) {
    // A handle of 0 stands for a window without a native one: the two steps checked below are left
    // out, and the exact log comparison shows that this happens silently.
    desktop.native_handle = 0;
    desktop.autostart_result = base::fail("no autostart folder");
    desktop.tray_result = base::fail("no tray host");
    setup_app(state, desktop, hooks);
    EXPECT_EQ(std::ranges::count(desktop.calls, "topmost-keeper"), 0);
    EXPECT_EQ(std::ranges::count(desktop.calls, "click-chord"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"could not apply launch-at-startup: no autostart folder",
                                             "could not create tray icon: no tray host"}));
    // The last step of a normal start is still reached after both failures.
    EXPECT_EQ(desktop.calls.back(), "discord-watch");
    receiver = {};

    testing::FakeDesktop windowless;
    windowless.has_overlay = false;
    commands::AppState fresh;
    fresh.config_dir = config.dir();
    // The hooks still record in the fixture's desktop, so windowless.calls holds the window steps
    // alone.
    setup_app(fresh, windowless, hooks);
    EXPECT_EQ(std::ranges::count(windowless.calls, "overlay-flags"), 0);
    EXPECT_TRUE(windowless.events.empty()) << "no window, no pin-changed";
    EXPECT_TRUE(config.read("settings.json").has_value());
}

}  // namespace
}  // namespace parlo::app
