/*
 * Drives the commands by name, as a page does, and through the tray, then compares what they leave
 * behind: settings in memory, files in a scratch folder, calls and events recorded by a fake
 * desktop, controls sent to the RPC task, and log lines. The fixture's ok() and error() helpers
 * run one command and record a failure if it ended the other way. State carries on from step to
 * step within a test, so later expectations often depend on earlier commands, and desktop.clear()
 * marks where the recording starts afresh.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "support/fake_desktop.hpp"
#include "support/loop_and_log.hpp"
#include "logging/log.hpp"
#include "support/scratch_config.hpp"
#include "storage/settings_store.hpp"
#include "storage/start_at_login.hpp"
#include "storage/view_options.hpp"

namespace parlo::commands {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;
using testing::FakeDesktop;
using testing::ScratchConfig;
using Calls = std::vector<std::string>;
using Names = std::vector<std::string>;

// Member order matters here: `commands` is built from state, desktop and runtime, so these are
// declared before it and destroyed after it. Each test gets a new fixture, hence default settings
// and no control channel until open_control() is called.
class CommandsTest : public ::testing::Test {
protected:
    // Points the state at the scratch folder before a test can save, then copies the text of each
    // log message into `log`.
    CommandsTest() {
        state.config_dir = config.dir();
        logging::set_observer([this](logging::Level, std::string_view, std::string_view m) { log.emplace_back(m); });
    }
    // The observer holds `this`, so it is taken out in the destructor body, which runs before the
    // members, `log` among them, are destroyed.
    ~CommandsTest() override { logging::set_observer({}); }

    // Runs a command as the bridge would and returns (ok, payload).
    std::pair<bool, std::string> call(const std::string& command, json args = json::object()) {
        // The callback writes into this local, so a command has to answer before commands.call
        // returns. The fixture never runs `runtime`, so an answer that waited for it would not
        // come and the check below would fail.
        std::optional<std::pair<bool, std::string>> answer;
        const commands::CommandEntry* entry = commands::find_command(command);
        // An unknown name becomes an ordinary failure, so ok() reports it by name and nothing
        // dereferences the null entry.
        if (entry == nullptr) return {false, "no command " + command};
        // The payload has two forms: JSON text on success, the error's plain text on failure.
        // Callers must look at the bool before parsing it.
        commands.call(*entry, args,
                      [&](base::Result<std::string> r) { answer.emplace(r.has_value(), r ? *r : r.error().plain()); });
        EXPECT_TRUE(answer.has_value()) << command << " did not answer";
        // Without an answer the test goes on with a failed result instead of reading an empty
        // optional.
        return answer.value_or(std::pair{false, std::string("no answer")});
    }
    // The settings as the pages get them: as stored, and the start-at-login
    // option's name on this system.
    ordered_json page_view(const storage::Settings& settings) {
        // The expected view is built with the storage functions, so a new settings field needs no
        // change here; only what is added on top of the stored view is written out by hand.
        ordered_json view = storage::to_json(storage::settings_view(config.dir(), settings));
        view["launch_at_startup_label"] = storage::start_at_login_label();
        return view;
    }

    // The view options as the pages get them: as stored, and the desktop's
    // wish for reduced motion.
    ordered_json page_options(const storage::ViewOptions& options) {
        ordered_json view = storage::to_json(options);
        // A desktop that does not say (nullopt) is shown to pages as false.
        view["desktop_reduce_motion"] = desktop.reduces_motion.value_or(false);
        return view;
    }

    // On failure the payload is an error text and not JSON, so it is not parsed; a null value is
    // returned and the test carries on with the failure recorded.
    ordered_json ok(const std::string& command, json args = json::object()) {
        auto [ok, payload] = call(command, std::move(args));
        EXPECT_TRUE(ok) << command << ": " << payload;
        return ok ? ordered_json::parse(payload) : ordered_json();
    }
    // Returns the error text for comparison. If the command succeeded after all, the check fails
    // and the returned text is its JSON payload.
    std::string error(const std::string& command, json args = json::object()) {
        auto [ok, payload] = call(command, std::move(args));
        EXPECT_FALSE(ok) << command << " succeeded: " << payload;
        return payload;
    }
    // Reads the file anew each time, so it shows what was really written and not what the state
    // holds in memory.
    storage::Settings on_disk() { return storage::load_settings(config.dir()); }
    // Sets memory and file to the same settings without going through a command, so nothing is
    // announced to the desktop. The ASSERT only leaves this helper; the test body still continues
    // after it.
    void store(const storage::Settings& s) {
        state.settings.replace(s);
        ASSERT_TRUE(storage::save_settings(config.dir(), s));
    }
    // Opens the control channel as the start-up routine does.
    discord::rpc::ControlReceiver open_control() {
        // The commands find the sender in the state. The receiver belongs to the caller, and its
        // lifetime stands for the RPC task's: once it is destroyed, sending fails.
        auto [sender, receiver] = base::make_channel<discord::rpc::RpcControl>();
        state.control_sender.replace(sender);
        // A structured binding is not moved implicitly on return, so without std::move this would
        // ask for a copy.
        return std::move(receiver);
    }
    // Collects the queued controls in the order they were sent. Each round asks for one; a round
    // that brings none ends the loop, so three queued controls take four rounds.
    std::vector<discord::rpc::RpcControl> drain(discord::rpc::ControlReceiver& receiver) {
        std::vector<discord::rpc::RpcControl> got;
        boost::asio::io_context& io = control_io;
        for (bool more = true; more;) {
            more = false;
            receiver.receive(boost::asio::bind_executor(
                io, [&](boost::system::error_code, std::optional<discord::rpc::RpcControl> c) {
                    // An empty value leaves `more` false and so ends the loop, just as a wait that
                    // runs out does.
                    if (c) {
                        got.push_back(*c);
                        more = true;
                    }
                }));
            // Bounds the wait, as a receive on an open but empty channel may have nothing to
            // complete it.
            io.run_for(std::chrono::milliseconds(50));
            // A context that ran out of work stays stopped, and the next run_for would return at
            // once without this.
            io.restart();
        }
        return got;
    }

    // Outlives the receivers, whose last pending receive completes on it.
    boost::asio::io_context control_io;
    ScratchConfig config;
    AppState state;
    FakeDesktop desktop;
    // Read through a lambda at each query, so a test can change it between two commands.
    bool discord_running = false;
    // Counts attempts, failed ones included, because it goes up before the failure is decided.
    int history_clears = 0;
    bool history_clear_fails = false;
    boost::asio::io_context runtime;
    // The join history is replaced by two lambdas: reading gives one fixed entry, and clearing
    // gives an empty list or, when history_clear_fails is set, an error.
    Commands commands{state, desktop, [this] { return discord_running; },
                      JoinHistoryAccess{[] { return ordered_json::array({{{"id", "a"}}}); },
                                        [this]() -> base::Result<ordered_json> {
                                            ++history_clears;
                                            // A real errno value is used so that a test can check
                                            // how the system's error text reaches the page.
                                            if (history_clear_fails) return base::fail(base::os_error(EROFS));
                                            return ordered_json::array();
                                        }},
                      runtime};
    // Filled by the observer set in the constructor. Tests that compare it whole also prove that
    // nothing else was logged.
    std::vector<std::string> log;
};

// One table covers the setters that share the same path. The cases run one after another on the
// same state, so each starts from what the previous ones stored.
TEST_F(CommandsTest, PlainSettersStoreSaveAnnounceAndReturnTheSameView) {
    struct Case {
        const char* command;
        json value;
        // Wrapping the field in json lets one table compare both bool and number settings.
        std::function<json(const storage::Settings&)> field;
        // The value expected after the setter's limits, which can differ from the one sent:
        // opacity 5 is stored as 20, and 150 and 255 are both stored as 100, while 55 passes
        // unchanged.
        json stored;
    };
    const Case cases[] = {
        {"set_pinned", true, [](const storage::Settings& s) { return json(s.pinned); }, true},
        {"set_join_history_enabled", true, [](const storage::Settings& s) { return json(s.join_history_enabled); }, true},
        {"set_keep_names_visible", true, [](const storage::Settings& s) { return json(s.keep_names_visible); }, true},
        {"set_only_show_while_discord_running", false,
         [](const storage::Settings& s) { return json(s.only_show_while_discord_running); }, false},
        {"set_launch_at_startup", false, [](const storage::Settings& s) { return json(s.launch_at_startup); }, false},
        {"set_opacity", 55, [](const storage::Settings& s) { return json(s.opacity); }, 55},
        {"set_opacity", 5, [](const storage::Settings& s) { return json(s.opacity); }, 20},
        {"set_opacity", 150, [](const storage::Settings& s) { return json(s.opacity); }, 100},
        {"set_opacity", 255, [](const storage::Settings& s) { return json(s.opacity); }, 100},
    };
    for (const Case& c : cases) {
        desktop.clear();
        const ordered_json view = ok(c.command, {{"value", c.value}});
        // File and memory are checked separately, since a setter could update one and miss the
        // other.
        EXPECT_EQ(c.field(on_disk()), c.stored) << c.command;
        EXPECT_EQ(c.field(state.settings_snapshot()), c.stored) << c.command;
        ASSERT_FALSE(desktop.events.empty()) << c.command;
        // Only the last event is compared, because set_pinned sends pin-changed before
        // settings-changed.
        EXPECT_EQ(desktop.events.back().first, "settings-changed") << c.command;
        EXPECT_EQ(desktop.events.back().second, view) << c.command;
        // Together with the line above, this ties the answer, the event and the state to one and
        // the same view.
        EXPECT_EQ(view, page_view(state.settings_snapshot())) << c.command;
    }
}

TEST_F(CommandsTest, SettingPinnedToItsCurrentValueStillSavesAppliesAndAnnounces) {
    store({});
    // With the file gone, finding it again proves that the command wrote it, even though the value
    // sent equals the stored one.
    std::filesystem::remove(config.file("settings.json"));
    ok("set_pinned", {{"value", false}});
    EXPECT_TRUE(config.read("settings.json").has_value());
    EXPECT_EQ(desktop.calls, (Calls{"pinned=false", "tray-menu"}));
    EXPECT_EQ(desktop.event_names(), (Names{"pin-changed", "settings-changed"}));
    // The pin-changed event carries the bare value, not the whole settings view.
    EXPECT_EQ(desktop.events[0].second, false);
}

// These setters change memory first and save second. A failed save therefore leaves the new value
// in force while the caller gets an error, and the steps after the save, window calls and events,
// are skipped.
TEST_F(CommandsTest, AFailedSaveFailsTheSetterKeepsTheValueInMemoryAndSendsNothing) {
    config.break_folder();
    for (const char* command : {"set_pinned", "set_keep_names_visible", "set_join_history_enabled"}) {
        const std::string text = error(command, {{"value", true}});
        EXPECT_FALSE(text.empty());
    }
    // save_credentials keeps to the same rule: the error is returned, yet the new secret is
    // already in memory, as checked below.
    EXPECT_FALSE(error("save_credentials", {{"clientId", "1"}, {"clientSecret", "s"}}).empty());
    EXPECT_TRUE(state.settings_snapshot().pinned);
    EXPECT_TRUE(state.settings_snapshot().keep_names_visible);
    EXPECT_EQ(state.settings_snapshot().client_secret, "s");
    // No page is told about the new values, although a later snapshot of the state would show
    // them.
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_TRUE(desktop.calls.empty()) << "no window change after a failed pin save";
}

// Unlike set_pinned, this setter compares first: an equal value still answers with the settings
// view but does not save, call the window or send events.
TEST_F(CommandsTest, ClickThroughChangesOnlyWhenTheValueDiffers) {
    store({});
    // Removed so that the missing file can show that no write took place.
    std::filesystem::remove(config.file("settings.json"));
    const ordered_json same = ok("set_click_through", {{"value", false}});
    EXPECT_EQ(same["click_through"], false);
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_FALSE(config.read("settings.json").has_value()) << "an unchanged value writes no file";

    const ordered_json changed = ok("set_click_through", {{"value", true}});
    EXPECT_TRUE(on_disk().click_through);
    EXPECT_EQ(desktop.calls, (Calls{"click-through=true", "tray-menu"}));
    EXPECT_EQ(desktop.event_names(), (Names{"settings-changed", "click-through-toast"}));
    // The first event carries the full view, the same as the answer; the toast after it carries
    // only the new value.
    EXPECT_EQ(desktop.events[0].second, changed);
    EXPECT_EQ(desktop.events[1].second, true);

    // The tray and the click chord toggle through the same path.
    desktop.clear();
    // The value was true, so this toggles it to false, and the toast must say so.
    commands.tray_action("tray-click-through");
    EXPECT_FALSE(state.settings_snapshot().click_through);
    EXPECT_EQ(desktop.event_names(), (Names{"settings-changed", "click-through-toast"}));
    EXPECT_EQ(desktop.events[1].second, false);
    // Toggles back to true, which is then looked up in the file to show that this path saves as
    // well.
    commands.toggle_click_through();
    EXPECT_TRUE(on_disk().click_through);
}

// On these paths a failed save does not stop the change: set_click_through even answers with
// success. The log line is then the only sign that the value will not survive a restart.
TEST_F(CommandsTest, AChangeFromTheTrayOrClickThroughWhoseSaveFailsIsStillAppliedAnnouncedAndLogged) {
    struct Case {
        // Each action moves its setting away from the default, so there is a change to apply in
        // every case.
        std::function<void()> act;
        Calls calls;
        Names events;
    };
    const Case cases[] = {
        {[this] { ok("set_click_through", {{"value", true}}); }, {"click-through=true", "tray-menu"},
         {"settings-changed", "click-through-toast"}},
        {[this] { commands.tray_action("tray-pin"); }, {"pinned=true", "tray-menu"}, {"pin-changed", "settings-changed"}},
        {[this] { commands.tray_action("tray-align"); }, {"tray-menu"}, {"settings-changed"}},
    };
    config.break_folder();
    for (const Case& c : cases) {
        desktop.clear();
        // Each case expects exactly one log line, so the previous case's line has to go.
        log.clear();
        c.act();
        EXPECT_EQ(desktop.calls, c.calls);
        EXPECT_EQ(desktop.event_names(), c.events);
        ASSERT_EQ(log.size(), 1u) << c.calls.front();
        EXPECT_TRUE(log[0].starts_with("could not save the settings: ")) << log[0];
    }
}

// Letter case is ignored, but blanks are not trimmed: \"left \" is refused just like an unknown
// word.
TEST_F(CommandsTest, AlignmentAcceptsLeftAndRightInAnyLetterCaseOnly) {
    store({});
    for (const char* text : {"RIGHT", "Right", "right"}) {
        ok("set_alignment", {{"value", text}});
        EXPECT_EQ(on_disk().alignment, storage::Alignment::Right) << text;
    }
    // The events of all three calls are counted together. \"RIGHT\" changes left to right; the two
    // that follow name the current value and announce nothing.
    EXPECT_EQ(desktop.event_names(), Names{"settings-changed"}) << "only the first one changed anything";
    desktop.clear();
    for (const char* text : {"center", " left", "left ", "", "lef\xc5\xa3"})
        EXPECT_EQ(error("set_alignment", {{"value", text}}), "alignment must be left or right") << text;
    EXPECT_EQ(state.settings_snapshot().alignment, storage::Alignment::Right);
    EXPECT_TRUE(desktop.events.empty());

    // Flips the side, here from right back to left, and refreshes the tray menu.
    commands.tray_action("tray-align");
    EXPECT_EQ(on_disk().alignment, storage::Alignment::Left);
    EXPECT_EQ(desktop.calls, Calls{"tray-menu"});
    EXPECT_EQ(desktop.event_names(), Names{"settings-changed"});
}

// An empty secret keeps the stored one, unless the Client ID is emptied as
// well: that goes back to the built-in application. Every save is announced,
// so the overlay's Connect button follows at once.
TEST_F(CommandsTest, SaveCredentialsTrimsTheIdKeepsAnEmptySecretAndAnnouncesTheSettings) {
    // Only the secret is stored at first, so the first command can show that an empty secret field
    // leaves it in place.
    storage::Settings s;
    s.client_secret = "old secret";
    store(s);
    // The trimming has to remove the multi-byte blank after the digits too, not only the ASCII
    // space and tab.
    ordered_json view = ok("save_credentials", {{"clientId", " \t1234567890\xe3\x80\x80 "}, {"clientSecret", ""}});
    EXPECT_EQ(on_disk().client_id, "1234567890");
    EXPECT_EQ(on_disk().client_secret, "old secret");
    EXPECT_EQ(view["client_secret"], "old secret");
    EXPECT_EQ(desktop.event_names(), Names{"settings-changed"});
    EXPECT_EQ(desktop.events[0].second, view);

    desktop.clear();
    view = ok("save_credentials", {{"clientId", "1234567890"}, {"clientSecret", "   "}});
    // Only an empty secret means \"keep\". Three blanks are not empty, so they replace the old
    // secret, but they do not count as credentials and has_credentials turns false.
    EXPECT_EQ(on_disk().client_secret, "   ") << "a secret of blanks is stored as given";
    EXPECT_EQ(view["has_credentials"], false);
    EXPECT_EQ(desktop.event_names(), Names{"settings-changed"}) << "the overlay stops offering a Connect that cannot work";
    EXPECT_EQ(desktop.events[0].second["has_credentials"], false);
    EXPECT_TRUE(desktop.calls.empty());
    // Saving credentials does not by itself ask for a connection.
    EXPECT_FALSE(state.connect_requested.load());

    // The blank id is trimmed to nothing, so both fields count as empty and the stored secret is
    // cleared as well.
    view = ok("save_credentials", {{"clientId", " "}, {"clientSecret", ""}});
    EXPECT_EQ(on_disk().client_id, "");
    EXPECT_EQ(on_disk().client_secret, "") << "both emptied: the built-in application again";
    EXPECT_EQ(view["has_credentials"], true);
}

TEST_F(CommandsTest, CredentialsThatNoDiscordApplicationHasAreRefusedAndNothingIsWritten) {
    // The texts are compared in full, since the page gets them as the command's error.
    const std::string id_text = "The Client ID must be the Application ID from the Discord Developer Portal: up to 20 digits.";
    const std::string secret_text = "The Client Secret is too long: it may have at most 256 characters.";
    struct Case {
        const char* what;
        std::string id;
        std::string secret;
        // Doubles as the switch between the two halves of the loop below.
        std::string refusal;  // empty: taken
    };
    // The cases sit on both sides of each limit. The id is measured after trimming, so 20 digits
    // with three blanks around them pass while 21 digits fail. The secret is measured in
    // characters, not bytes: 256 two-byte characters, 512 bytes, are taken and 257 are refused.
    const Case cases[] = {
        {"letters in the id", "12ab34", "s", id_text},
        {"blanks inside the id", "1234 5678", "s", id_text},
        {"a 21-digit id", std::string(21, '7'), "s", id_text},
        {"a pasted 1.1 MB id", std::string(1'100'000, '1'), "s", id_text},
        {"fullwidth digits", "\xef\xbc\x91\xef\xbc\x92", "s", id_text},
        {"a secret of 257 characters", "1234567890", std::string(257, 's'), secret_text},
        {"a secret of 257 two-byte characters", "1234567890", [] {
             std::string s;
             for (int i = 0; i < 257; ++i) s += "\xc3\xa9";
             return s;
         }(), secret_text},
        {"a 20-digit id with blanks around and a secret of 256", "  " + std::string(20, '9') + " ", std::string(256, 's'), ""},
        {"256 two-byte characters", "1234567890", [] {
             std::string s;
             for (int i = 0; i < 256; ++i) s += "\xc3\xa9";
             return s;
         }(), ""},
    };
    const storage::Settings before{.client_id = "111", .client_secret = "old"};
    for (const Case& c : cases) {
        // Puts the same start in place for every case, because a case that was taken has replaced
        // it.
        store(before);
        desktop.clear();  // a save that was taken announces its settings
        // The raw text is kept, so even a rewrite that changed only the layout of the file would
        // be noticed.
        const std::string file_before = config.read("settings.json").value_or("");
        if (c.refusal.empty()) {
            ok("save_credentials", {{"clientId", c.id}, {"clientSecret", c.secret}});
            // For the longest allowed values this also shows that the secret is stored whole and
            // not cut.
            EXPECT_EQ(on_disk().client_secret, c.secret) << c.what;
            continue;
        }
        EXPECT_EQ(error("save_credentials", {{"clientId", c.id}, {"clientSecret", c.secret}}), c.refusal) << c.what;
        EXPECT_EQ(config.read("settings.json").value_or(""), file_before) << c.what;
        EXPECT_EQ(state.settings_snapshot(), before) << c.what;
        EXPECT_TRUE(desktop.events.empty()) << c.what;
    }
}

// Saving other credentials restarts a session that runs with the old ones;
// saving the same ones restarts nothing.
TEST_F(CommandsTest, SavingChangedCredentialsRestartsTheSession) {
    struct Step {
        const char* id;
        const char* secret;
        bool restarts;
    };
    // Every step is compared with what the step before it left. The third sends the same id with
    // blanks and no secret, which comes to the stored pair again, so nothing restarts; the last
    // changes only the id and does restart.
    const Step steps[] = {
        {"", "", false},              // the built-in application, as before
        {"1234567890", "s1", true},   // an own application
        {" 1234567890 ", "", false},  // same id, secret kept
        {"1234567890", "s1", false},  // same secret typed again
        {"1234567890", "s2", true},
        {"999", "s2", true},
    };
    // Opened before the first save, so that a restart has somewhere to go.
    auto receiver = open_control();
    for (const Step& step : steps) {
        ok("save_credentials", {{"clientId", step.id}, {"clientSecret", step.secret}});
        // Draining after each step ties a restart to the step that caused it; an extra or a
        // missing one fails there.
        EXPECT_EQ(drain(receiver), step.restarts ? std::vector{discord::rpc::RpcControl::Restart}
                                                 : std::vector<discord::rpc::RpcControl>{})
            << step.id << " " << step.secret;
    }
}

TEST_F(CommandsTest, ConnectionCommandsSetTheFlagFirstThenReachTheRpcTask) {
    // The state has no sender yet, so the command fails, but the wish to be connected has already
    // been recorded. The disconnect below likewise clears it despite failing.
    EXPECT_EQ(error("connect_discord"), "RPC task is not running");
    EXPECT_TRUE(state.connect_requested.load());
    EXPECT_EQ(error("disconnect_discord"), "RPC task is not running");
    EXPECT_FALSE(state.connect_requested.load());

    {
        // Lives only to the end of this block; its destruction is what makes the sends after the
        // block fail.
        auto receiver = open_control();
        // A command with nothing to return answers with JSON null.
        EXPECT_EQ(ok("connect_discord"), nullptr);
        EXPECT_EQ(ok("disconnect_discord"), nullptr);
        config.write("token.json", R"({"access_token":"a","refresh_token":"r"})");
        EXPECT_EQ(ok("reauthorize_discord"), nullptr);
        // The disconnect before it had cleared the flag, so it is the reauthorize that set it
        // again.
        EXPECT_TRUE(state.connect_requested.load());
        EXPECT_TRUE(std::filesystem::exists(config.file("token.json"))) << "kept until a new approval gives a new one";
        // The controls must arrive in the order of the commands, one for each.
        EXPECT_EQ(drain(receiver), (std::vector{discord::rpc::RpcControl::Connect, discord::rpc::RpcControl::Disconnect,
                                                discord::rpc::RpcControl::Reauthorize}));
    }
    // The receiver is gone: the task no longer listens.
    EXPECT_EQ(error("connect_discord"), "channel closed");
    EXPECT_EQ(error("reauthorize_discord"), "channel closed");
}

TEST_F(CommandsTest, OpenDiscordProfileChecksTheIdThenOpensTheProfileLink) {
    for (const char* bad : {"", "123456789012345678901", "12a4", "١٢٣", " 12"})
        EXPECT_EQ(error("open_discord_profile", {{"userId", bad}}), "That isn't a Discord user.") << bad;
    // None of the refused ids got as far as a call to the desktop.
    EXPECT_TRUE(desktop.calls.empty());

    // Twenty digits are the longest id accepted; one more is refused above.
    EXPECT_EQ(ok("open_discord_profile", {{"userId", "12345678901234567890"}}), nullptr);
    // The order counts: the foreground is allowed before the link is opened.
    EXPECT_EQ(desktop.calls, (Calls{"allow-foreground", "open discord://-/users/12345678901234567890"}));

    // The system's own words go to the log; the card says it plainly.
    testing::LogCapture log;
    desktop.open_result = base::fail("no program is set up to open discord: addresses");
    EXPECT_EQ(error("open_discord_profile", {{"userId", "1"}}), "Could not open Discord.");
    // `log` is the local capture here and hides the fixture's member of the same name. The
    // comparison also shows that the refused ids and the successful open logged nothing.
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "could not open a Discord profile: no program is set up to open discord: addresses"});
}

// The volume \"nan\" is wrong as well, so getting the text about the user proves which check comes
// first.
TEST_F(CommandsTest, UserVolumeChecksTheIdBeforeTheVolume) {
    for (const char* bad : {"", "123456789012345678901", "x1"})
        EXPECT_EQ(error("set_user_volume", {{"userId", bad}, {"volume", "nan"}}), "That isn't a Discord user.");
    // With a valid id and volume the command gets as far as needing a connection, which this
    // fixture does not have.
    EXPECT_EQ(error("set_user_volume", {{"userId", "1"}, {"volume", 50}}), "Not connected to Discord.");
}

TEST_F(CommandsTest, OnlyShowWhileDiscordRunsHidesOrShowsTheOverlay) {
    discord_running = false;
    ok("set_only_show_while_discord_running", {{"value", true}});
    EXPECT_EQ(desktop.calls, Calls{"hide"});
    desktop.clear();
    discord_running = true;
    ok("set_only_show_while_discord_running", {{"value", true}});
    // Discord runs, so the option gives no reason to touch the overlay.
    EXPECT_TRUE(desktop.calls.empty());
    ok("set_only_show_while_discord_running", {{"value", false}});
    EXPECT_EQ(desktop.calls, Calls{"show-unfocused"}) << "the focus stays in the settings window";
}

// The voice option from the settings page and the tray: outside voice it
// hides the overlay at once, turned off it brings it back; the tray's Show
// still shows it.
TEST_F(CommandsTest, OnlyInVoiceHidesAtOnceOutsideVoiceAndTheTraysShowStillShows) {
    storage::Settings s;
    // Switched off so that the voice option alone decides whether the overlay shows in the first
    // half of the test.
    s.only_show_while_discord_running = false;
    store(s);
    ok("set_view_options", {{"value", {{"only_in_voice", true}}}});
    EXPECT_EQ(desktop.calls, (Calls{"tray-menu", "hide"}));
    EXPECT_TRUE(storage::load_view_options(config.dir()).only_in_voice);
    EXPECT_FALSE(storage::load_settings(config.dir()).only_show_while_discord_running) << "settings.json keeps its fields";
    // The voice option belongs to the view options and must not leak into the settings file.
    EXPECT_EQ(config.read("settings.json").value_or("").find("only_in_voice"), std::string::npos);

    desktop.clear();
    commands.tray_action("tray-show");
    commands.tray_action("tray-only-in-voice");
    // The calls of both actions in one list: Show acts although the voice option is still on, then
    // switching the option off refreshes the menu and shows the overlay without focus.
    EXPECT_EQ(desktop.calls, (Calls{"show", "tray-menu", "show-unfocused"}));
    EXPECT_FALSE(state.view_options.snapshot().only_in_voice);

    // Turning the Discord-only setting off shows the overlay only where the voice option lets it.
    commands.tray_action("tray-only-in-voice");
    desktop.clear();
    ok("set_only_show_while_discord_running", {{"value", true}});
    ok("set_only_show_while_discord_running", {{"value", false}});
    // The single hide comes from turning the setting on. Turning it off again adds no show,
    // because the voice option is on once more and still keeps the overlay hidden.
    EXPECT_EQ(desktop.calls, Calls{"hide"}) << "Discord is not running, and the user is in no channel";
}

// Registration with the system comes before the setting changes, so when it fails, memory and file
// both keep the old value and no event is sent.
TEST_F(CommandsTest, StartupRegistrationFailureFailsTheCommandButOnlyLogsFromTheTray) {
    store({});
    desktop.autostart_result = base::fail("the autostart folder is read-only");
    EXPECT_EQ(error("set_launch_at_startup", {{"value", false}}), "the autostart folder is read-only");
    commands.tray_action("tray-autostart");
    EXPECT_TRUE(state.settings_snapshot().launch_at_startup);
    EXPECT_TRUE(on_disk().launch_at_startup);
    EXPECT_TRUE(desktop.events.empty());
    // Exactly one line: the tray has no caller to report to and logs the failure, while the
    // command returns it and logs nothing.
    EXPECT_EQ(log, std::vector<std::string>{"could not update launch-at-startup: the autostart folder is read-only"});

    desktop.autostart_result = {};
    desktop.clear();
    // The failed attempts left the value at true, so this toggles it to false.
    commands.tray_action("tray-autostart");
    EXPECT_FALSE(on_disk().launch_at_startup);
    EXPECT_EQ(desktop.calls, (Calls{"autostart=false", "tray-menu"}));
    EXPECT_EQ(desktop.event_names(), Names{"settings-changed"});
    desktop.clear();
    ok("set_launch_at_startup", {{"value", true}});
    EXPECT_EQ(desktop.calls, (Calls{"autostart=true", "tray-menu"}));
}

TEST_F(CommandsTest, TrayActions) {
    store({});
    commands.tray_action("tray-pin");
    EXPECT_TRUE(on_disk().pinned);
    EXPECT_EQ(desktop.calls, (Calls{"pinned=true", "tray-menu"}));
    EXPECT_EQ(desktop.event_names(), (Names{"pin-changed", "settings-changed"}));

    desktop.clear();
    commands.tray_action("tray-show");
    commands.tray_action("tray-settings");
    // An unknown item is ignored; the list below has no entry for it.
    commands.tray_action("tray-no-such-item");
    EXPECT_EQ(desktop.calls, (Calls{"show", "settings-window"}));

    // Quit asks the RPC task to disconnect, but ends even without one.
    desktop.clear();
    // There is no control channel at this point, and that must not keep the program from ending.
    commands.tray_action("tray-quit");
    EXPECT_EQ(desktop.calls, Calls{"quit 0"});
    auto receiver = open_control();
    // Set by hand, so that the last check can tell a flag left alone from one that was never set.
    state.connect_requested = true;
    commands.tray_action("tray-quit");
    EXPECT_EQ(drain(receiver), std::vector{discord::rpc::RpcControl::Disconnect});
    EXPECT_TRUE(state.connect_requested.load()) << "quit leaves the wish to be connected alone";
}

TEST_F(CommandsTest, ViewOptionsChangeOnlyTheNamedOptionsAndLeaveTheSettingsFileAlone) {
    store({});
    // Kept as raw bytes and compared after the change, to show that view options never rewrite the
    // settings file.
    const auto settings_bytes = config.read("settings.json");
    EXPECT_EQ(ok("get_view_options"), page_options({}));

    // A change of layout remembers the overlay's size in the layout left and
    // gives it the new one's.
    desktop.overlay_size = {180, 724};
    const ordered_json changed = ok("set_view_options", {{"value", {{"horizontal", true}, {"size", 125}}}});
    storage::ViewOptions expected{false, true, 125, false};
    // The key names the layout being left, the default vertical one at size 100, not the
    // horizontal one at 125 that was just chosen.
    expected.window_sizes["vertical-100"] = {180, 724};
    EXPECT_EQ(changed, page_options(expected));
    EXPECT_EQ(storage::load_view_options(config.dir()), expected);
    EXPECT_EQ(state.view_options.snapshot(), expected);
    EXPECT_EQ(ok("get_view_options"), changed);
    // A change that affects the window's size passes the options and the new size to the desktop
    // in one call.
    EXPECT_EQ(desktop.calls, Calls{"view-options " + storage::to_json(expected).dump() + " 700x187"});
    EXPECT_EQ(desktop.event_names(), Names{"view-options-changed"});
    EXPECT_EQ(desktop.events[0].second, changed);
    EXPECT_EQ(config.read("settings.json"), settings_bytes);

    // Rows that only hide leave the window as the user sized it.
    desktop.clear();
    ok("set_view_options", {{"value", {{"only_speaking", true}}}});
    ok("set_view_options", {{"value", {{"only_speaking", false}}}});
    // Only the menu is refreshed each time; there is no view-options call, and so no new window
    // size.
    EXPECT_EQ(desktop.calls, (Calls{"tray-menu", "tray-menu"}));
    EXPECT_EQ(desktop.event_names(), (Names{"view-options-changed", "view-options-changed"}));

    // Anything wrong changes nothing and announces nothing.
    desktop.clear();
    // A change is taken whole or not at all: in the case with hide_me and only_speaking the first
    // is valid, yet it must not be applied. The size has to be an integer, so 125.0 is refused
    // even though 125 is allowed.
    const std::pair<json, std::string> refused[] = {
        {{{"size", 110}}, "The size must be 75, 100, 125 or 150."},
        {{{"size", "100"}}, "The size must be 75, 100, 125 or 150."},
        {{{"size", 125.0}}, "The size must be 75, 100, 125 or 150."},
        {{{"size", -75}}, "The size must be 75, 100, 125 or 150."},
        {{{"size", 381}}, "The size must be 75, 100, 125 or 150."},  // 125 once cut to a byte
        {{{"hide_me", true}, {"only_speaking", 1}}, "The view option only_speaking must be true or false."},
        {{{"reduce_motion", "on"}}, "The view option reduce_motion must be true or false."},
        {{{"hideMe", true}}, "There is no such view option."},
        // The desktop's wish is the desktop's: a page only sees it.
        {{{"desktop_reduce_motion", false}}, "There is no such view option."},
    };
    for (const auto& [value, text] : refused) EXPECT_EQ(error("set_view_options", {{"value", value}}), text);
    EXPECT_EQ(state.view_options.snapshot(), expected);
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_TRUE(desktop.events.empty());

    // A failed write is reported and keeps the options as they were.
    config.break_folder();
    EXPECT_FALSE(error("set_view_options", {{"value", {{"hide_me", true}}}}).empty());
    // Here the write comes first, unlike in the plain settings setters, where memory keeps a value
    // that could not be saved.
    EXPECT_EQ(state.view_options.snapshot(), expected);
    EXPECT_TRUE(desktop.events.empty());
}

TEST_F(CommandsTest, TrayLayoutItemsFlipTheirOptionOrPickTheSize) {
    // Nothing was stored before, so the flips start from the default options.
    commands.tray_action("tray-only-speaking");
    commands.tray_action("tray-hide-me");
    commands.tray_action("tray-size-150");
    commands.tray_action("tray-horizontal");
    commands.tray_action("tray-horizontal");
    commands.tray_action("tray-reduce-motion");
    commands.tray_action("tray-size-90");
    // The two tray-horizontal actions cancel out, so horizontal ends as false, and tray-size-90
    // leaves the 150 chosen before it.
    EXPECT_EQ(storage::to_json(storage::load_view_options(config.dir())), storage::to_json({true, false, 150, true, false, true}));
    // Seven actions but six events: a size that is not offered changes and announces nothing.
    EXPECT_EQ(desktop.event_names().size(), 6u);
}

TEST_F(CommandsTest, ReduceMotionIsStoredWhileTheDesktopsWishIsOnlyShown) {
    // The desktop's wish comes with every payload, false where the system
    // does not say.
    const std::pair<std::optional<bool>, bool> wishes[] = {{std::nullopt, false}, {false, false}, {true, true}};
    for (const auto& [asked, shown] : wishes) {
        // The last round leaves the wish at true, which the checks after the loop rely on.
        desktop.reduces_motion = asked;
        EXPECT_EQ(ok("get_view_options")["desktop_reduce_motion"], shown) << asked.value_or(false);
    }

    // The option is stored beside the others; rows that keep still move no edge of the window.
    const ordered_json changed = ok("set_view_options", {{"value", {{"reduce_motion", true}}}});
    EXPECT_EQ(changed, page_options({.reduce_motion = true}));
    EXPECT_EQ(changed["desktop_reduce_motion"], true);
    // The menu refresh is the only call, so the window was not given a new size.
    EXPECT_EQ(desktop.calls, Calls{"tray-menu"});
    ASSERT_EQ(desktop.event_names(), Names{"view-options-changed"});
    EXPECT_EQ(desktop.events[0].second, changed);
    EXPECT_EQ(storage::load_view_options(config.dir()), storage::ViewOptions{.reduce_motion = true});
    // The desktop's wish is added to the payload only; written to the file, it could go stale.
    EXPECT_EQ(config.read("view-options.json").value_or("").find("desktop"), std::string::npos);
}

TEST_F(CommandsTest, ReadOnlyCommands) {
    EXPECT_EQ(ok("redirect_uri"), "http://localhost");
    EXPECT_EQ(ok("get_overlay_state")["status"], "idle");
    // No command has changed anything yet, so the view must equal that of default settings.
    EXPECT_EQ(ok("get_settings"), page_view({}));
    EXPECT_EQ(ok("get_join_history"), ordered_json::array({{{"id", "a"}}}));
    EXPECT_EQ(ok("clear_join_history"), ordered_json::array());
    // One clear so far, and reading the history did not count as one.
    EXPECT_EQ(history_clears, 1);
    history_clear_fails = true;
    // The command puts its own words before the system's text for EROFS and its number.
    EXPECT_EQ(error("clear_join_history"), "Could not clear the join history: Read-only file system (os error 30)");
    EXPECT_EQ(ok("open_settings"), nullptr);
    // Compared for the whole test: of all these commands only open_settings reached the desktop.
    EXPECT_EQ(desktop.calls, Calls{"settings-window"});
}

}  // namespace
}  // namespace parlo::commands
