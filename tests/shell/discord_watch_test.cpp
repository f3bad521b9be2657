/*
 * Tests the watch for Discord from its decisions down to its probes. DiscordWatch runs against a
 * fake port: a test sets what the port reports, runs a pass and compares the recorded actions and
 * log lines. The watch remembers the previous pass, so the order of passes within a test matters.
 * app::nudge_connect is checked with a token file and a control channel, and the Linux probes run
 * on scratch folders with real Unix sockets.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>

#include "app/startup.hpp"
#include "commands/app_state.hpp"
#include "discord/presence/discord_presence.hpp"
#include "discord/presence/discord_watch.hpp"
#include "discord/presence/linux/presence_probes.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"

namespace parlo::discord::presence {
namespace {

// Records what a pass does; the test sets what it reads.
class FakePort : public WatchPort {
public:
    // Neither connected nor waiting, so a pass goes by `running`.
    LinkStatus status = LinkStatus::Other;
    bool running = false;
    bool only_show = true;
    bool at_login = false;
    // Counted because the actions alone would not show whether a pass had looked for Discord.
    int probes = 0;
    // Kept in call order, so the comparisons also fix that the nudge comes before the show.
    std::vector<std::string> actions;

    LinkStatus link_status() override { return status; }
    bool discord_running() override {
        ++probes;
        return running;
    }
    bool only_show_while_discord_running() override { return only_show; }
    bool launched_at_login() override { return at_login; }
    void show_overlay() override { actions.push_back("show"); }
    void hide_overlay() override { actions.push_back("hide"); }
    void nudge_connect() override { actions.push_back("nudge"); }
};

class DiscordWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message arrives as a view and is copied into a string, since the test reads it after
        // the call has returned.
        logging::set_observer([this](logging::Level, std::string_view, std::string_view m) { log.emplace_back(m); });
    }
    // The observer holds `this` and is set outside the fixture, so it has to go before the fixture
    // does; a later log line would otherwise write into a destroyed vector.
    void TearDown() override { logging::set_observer({}); }

    // Runs one pass and returns only what that pass did; `log` likewise holds only its lines. The
    // watch itself is not reset, so what it remembers carries over to the next call.
    std::vector<std::string> pass() {
        port.actions.clear();
        log.clear();
        watch.pass(port);
        return port.actions;
    }

    FakePort port;
    // GoogleTest builds a new fixture for each test, so every test begins with a watch that has
    // not yet seen a pass.
    DiscordWatch watch;
    std::vector<std::string> log;
};

using Actions = std::vector<std::string>;

// Each change is followed by a second pass with the same input, which must do nothing: the watch
// acts on the difference, not on the state.
TEST_F(DiscordWatchTest, DiscordComingAndGoingShowsHidesAndNudgesOnlyOnTransitions) {
    port.running = true;
    EXPECT_EQ(pass(), (Actions{"nudge", "show"}));
    EXPECT_EQ(log, std::vector<std::string>{"Discord is running"});
    EXPECT_EQ(pass(), Actions{});  // no change, nothing to do
    EXPECT_TRUE(log.empty());

    port.running = false;
    EXPECT_EQ(pass(), Actions{"hide"});
    EXPECT_EQ(log, std::vector<std::string>{"Discord is no longer running"});
    EXPECT_EQ(pass(), Actions{});
}

// Here the setting turns off both the show and the hide, while the nudge and the log lines still
// follow the change.
TEST_F(DiscordWatchTest, WithTheSettingOffTheOverlayKeepsItsVisibilityButTheNudgeStays) {
    port.only_show = false;
    port.running = true;
    EXPECT_EQ(pass(), Actions{"nudge"});
    port.running = false;
    EXPECT_EQ(pass(), Actions{});
    EXPECT_EQ(log, std::vector<std::string>{"Discord is no longer running"});
}

// Same input as the first pass of the test above apart from the start at login, which is what adds
// the show.
TEST_F(DiscordWatchTest, AStartAtLoginShowsTheOverlayOnTheFirstPassThatSeesDiscord) {
    port.only_show = false;
    port.at_login = true;
    port.running = true;
    EXPECT_EQ(pass(), (Actions{"nudge", "show"}));
}

// A connection is proof enough that Discord is there: `running` stays false throughout, yet the
// first pass treats it as available without asking.
TEST_F(DiscordWatchTest, WhileConnectedNothingIsProbed) {
    port.status = LinkStatus::Connected;
    EXPECT_EQ(pass(), (Actions{"nudge", "show"}));  // first pass: Discord became available
    EXPECT_EQ(pass(), Actions{});
    EXPECT_EQ(port.probes, 0);
}

TEST_F(DiscordWatchTest, WaitingForAPresentDiscordNudgesOnEveryPass) {
    port.running = true;
    // Uses up the arrival of Discord, so the nudges that follow can only come from the waiting
    // status.
    pass();
    port.status = LinkStatus::WaitingDiscord;
    EXPECT_EQ(pass(), Actions{"nudge"});
    EXPECT_EQ(pass(), Actions{"nudge"});
    port.running = false;
    EXPECT_EQ(pass(), Actions{"hide"});
    EXPECT_EQ(pass(), Actions{});  // waiting for an absent Discord: no nudge
}

// The nudge never makes Discord ask the user: it needs a stored token.
TEST(DiscordWatchNudge, ConnectsOnlyWhenTheUserWantsItHasCredentialsAndAToken) {
    struct Case {
        bool wanted;
        const char* client_id;
        const char* secret;
        const char* token;  // access token in token.json; nullptr: no file
        bool sends;
    };
    // Each row that sends nothing fails on one condition alone. A secret of only a blank counts as
    // none, and an empty access token counts as no token.
    const Case cases[] = {
        {true, "", "", "a", true},          // the built-in application needs no secret
        {true, "1234", "s", "a", true},
        {true, "1234", " ", "a", false},    // an own application without a secret
        {false, "", "", "a", false},
        {true, "", "", nullptr, false},     // it would take an approval
        {true, "", "", "", false},
    };
    boost::asio::io_context io;
    for (const Case& c : cases) {
        // The process id keeps test programs that run at the same time out of each other's folder.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("parlo-nudge-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        commands::AppState state;
        state.config_dir = folder;
        // No file is written for a null token, while an empty one is saved, so a missing file and
        // an empty token are separate cases.
        if (c.token != nullptr) {
            ASSERT_TRUE(storage::save_token(state.config_dir, storage::TokenSet{c.token, "r", 0}));
        }
        storage::Settings s;
        s.client_id = c.client_id;
        s.client_secret = c.secret;
        state.settings.replace(s);
        state.connect_requested = c.wanted;
        app::nudge_connect(state);  // no RPC task yet: nothing to send to, nothing breaks
        auto [sender, receiver] = base::make_channel<discord::rpc::RpcControl>();
        state.control_sender.replace(sender);
        app::nudge_connect(state);
        // Stays empty when nothing was sent. The last check then falls back to the expected value
        // and passes, leaving `sends` to judge the row.
        std::optional<discord::rpc::RpcControl> got;
        receiver.receive(boost::asio::bind_executor(io, [&](auto, std::optional<discord::rpc::RpcControl> m) { got = m; }));
        // The time limit ends the rows that send nothing, whose receive would otherwise wait for
        // good.
        io.run_for(std::chrono::milliseconds(20));
        // An io_context that has run out of work is stopped, and the next row's run_for would
        // return at once without this.
        io.restart();
        EXPECT_EQ(got.has_value(), c.sends) << c.wanted << " '" << c.client_id << "' '" << c.secret << "' "
                                            << (c.token ? c.token : "(none)");
        // The watcher's Connect, which waits while Discord asked Parlo to slow down.
        EXPECT_EQ(got.value_or(discord::rpc::RpcControl::AutoConnect), discord::rpc::RpcControl::AutoConnect);
        std::filesystem::remove_all(folder);
    }
}

// The whole name has to match, with only the case ignored: nothing is trimmed, so a trailing space
// or an ".exe" fails, as does a longer name that contains "discord".
TEST(DiscordPresence, ExecutableNamesMatchExactlyIgnoringAsciiCase) {
    struct Case {
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"discord", true},           {"Discord", true},          {"DISCORDCANARY", true},
        {"DiscordPTB", true},        {"discorddevelopment", true}, {"discord-helper", false},
        {"mydiscord", false},        {"discord ", false},        {"discord.exe", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(executable_name_matches(c.name, linux_presence::executable_names), c.match) << c.name;
}

// A scratch folder laid out like /proc and like a runtime folder with sockets.
class PresenceProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: socket paths must fit in 108 bytes.
        static int serial = 0;
        // The process id separates running programs, and the serial the tests within one of them.
        root_ = std::filesystem::path("/tmp") / ("parlo-pp-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        // These are the listening sockets a test has left open; closing them does not delete their
        // files, which go with the folder.
        for (int fd : fds_) ::close(fd);
        std::filesystem::remove_all(root_);
    }

    // The link's target is not created, so a probe has to read the name from the link itself
    // rather than follow it.
    void add_process(const std::string& pid, const std::string& exe) {
        std::filesystem::create_directories(root_ / "proc" / pid);
        std::filesystem::create_symlink("/opt/" + exe, root_ / "proc" / pid / "exe");
    }
    // A socket file; listening or left behind by a client that exited.
    void add_socket(const std::filesystem::path& path, bool listening) {
        std::filesystem::create_directories(path.parent_path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated; one that
        // is too long would be cut off.
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        // Binding creates the socket file. A failed ASSERT ends only this helper, not the test
        // that called it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        // The descriptor has to stay open for the socket to go on listening. Closing it instead
        // leaves the file behind with nobody listening, which is just what the other kind of
        // socket needs.
        if (listening) {
            ASSERT_EQ(::listen(fd, 4), 0);
            fds_.push_back(fd);
        } else {
            ::close(fd);
        }
    }

    std::filesystem::path root_;
    std::vector<int> fds_;
};

TEST_F(PresenceProbeTest, ProcessListMatchesTheExecutableNameOnly) {
    add_process("12", "bash");
    add_process("13", "discord-helper");
    // An entry that is not a process number and has no "exe" link, which must neither match nor
    // upset the search.
    std::filesystem::create_directories(root_ / "proc" / "self");
    EXPECT_FALSE(linux_presence::discord_process_listed(root_ / "proc"));
    add_process("14", "DiscordCanary");
    EXPECT_TRUE(linux_presence::discord_process_listed(root_ / "proc"));
    // A folder that cannot be found means no process, not an error.
    EXPECT_FALSE(linux_presence::discord_process_listed(root_ / "missing"));
}

// The probe looks at the socket file and the kernel's table of listening
// sockets and never connects: Discord would take each probe for a client
// that broke off.
TEST_F(PresenceProbeTest, OnlyAListeningSocketFileOfTheUsersCountsAndNothingConnects) {
    struct Case {
        const char* name;
        // Puts whatever the case describes at the path it is given.
        std::function<void(const std::filesystem::path&)> make;
        bool counts;
    };
    const Case cases[] = {
        {"nothing there", [](const std::filesystem::path&) {}, false},
        {"a regular file", [](const std::filesystem::path& p) { std::ofstream(p) << "x"; }, false},
        {"a link to nothing", [this](const std::filesystem::path& p) { std::filesystem::create_symlink(root_ / "gone", p); }, false},
        {"a socket left behind by a client that exited", [this](const std::filesystem::path& p) { add_socket(p, false); }, false},
        {"another user's socket",
         [this](const std::filesystem::path& p) {
             add_socket(p, true);
             // Only root may give a file away, so without it the case expects a match instead.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() != 0},  // without root the socket stays the user's own
        {"a listening socket of the user's", [this](const std::filesystem::path& p) { add_socket(p, true); }, true},
        {"a link to one", [this](const std::filesystem::path& p) {
             // The real socket lies outside the searched folder, so it can be found only by
             // following the link.
             add_socket(root_ / "elsewhere" / "discord-ipc-0", true);
             std::filesystem::create_symlink(root_ / "elsewhere" / "discord-ipc-0", p);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same path, and binding or linking fails where a file already exists.
        std::filesystem::remove_all(root_ / "run");
        std::filesystem::remove_all(root_ / "elsewhere");
        std::filesystem::create_directories(root_ / "run");
        // Number 4 rather than 0, so the probe has to look beyond the first name.
        c.make(root_ / "run" / "discord-ipc-4");
        EXPECT_EQ(linux_presence::ipc_socket_listening({root_ / "run"}), c.counts);
        for (int fd : fds_) {
            // Nobody knocked: no connection waits to be taken.
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            // On a non-blocking socket an empty queue makes accept fail with EAGAIN at once; a
            // blocking one would hang the test here. A probe that had connected would leave a
            // connection to accept.
            EXPECT_LT(::accept(fd, nullptr, nullptr), 0);
            EXPECT_EQ(errno, EAGAIN);
            ::close(fd);
        }
        // Already closed, so TearDown must not close these numbers again; by then they could
        // belong to other files.
        fds_.clear();
    }
}

TEST_F(PresenceProbeTest, TheRuntimeFolderAndItsSubfoldersAreSearched) {
    add_socket(root_ / "run" / "snap.discord" / "discord-ipc-3", true);
    // Only the folders passed in are searched, not those below them, so the subfolder has to be
    // listed itself.
    EXPECT_FALSE(linux_presence::ipc_socket_listening({root_ / "run"}));
    EXPECT_TRUE(linux_presence::ipc_socket_listening({root_ / "run", root_ / "run" / "snap.discord"}));

    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv gave. Afterwards `old` is used
    // only to tell an unset variable from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    // The default list has to start from XDG_RUNTIME_DIR and include the snap subfolder. EXPECT
    // rather than ASSERT lets the test go on after a failure and restore the variable for those
    // that follow.
    EXPECT_TRUE(linux_presence::ipc_socket_listening(linux_presence::ipc_socket_folders()));
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace parlo::discord::presence
