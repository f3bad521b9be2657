// The RPC task driven through its control channel against the Discord
// simulator: a real socket, real HTTPS, real files in a temporary folder.
#include "discord/session/task.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <future>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/ids_and_time.hpp"
#include "fakes.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "support/discord_sim.hpp"
#include "support/temp_folder.hpp"
#include "transport/peers.hpp"

namespace parlo::discord::session {
namespace {

using nlohmann::json;
using storage::Settings;
using storage::TokenSet;
using namespace std::chrono_literals;

// The simulator signs in with this user id. It appears as the last listed member and as me_id in
// the expected states, and it stays in me_id after a lost link.
const std::string me = "100000000000000001";
// The tests compare this text whole, prefixed with the status as in "authorizing|Waiting for…", so
// even the single ellipsis character has to match what the task publishes.
const std::string approve = "Waiting for you to approve in Discord…";
const std::string signed_in = "Signed in as Sim User. Join a voice channel to see the list.";

// Starts the task on `executor`; it ends once the returned sender is dropped.
discord::rpc::ControlSender spawn_task(const boost::asio::any_io_executor& executor, discord::overlay::SessionHost& host, RpcTaskOptions options) {
    // The sending half goes back to the test and the receiving half into the coroutine. That split
    // is what ties the task's life to the returned sender.
    auto [tx, rx] = base::make_channel<discord::rpc::RpcControl>();
    // With detached, the coroutine's outcome goes nowhere, so a test learns that the task is over
    // by joining the executor's pool. The host is passed by reference and has to stay alive until
    // that join.
    boost::asio::co_spawn(executor, run_rpc_task(host, std::move(rx), std::move(options)), boost::asio::detached);
    // A structured binding is not moved implicitly on return, so the move is written out.
    return std::move(tx);
}

class RpcTaskTest : public ::testing::Test {
protected:
    RpcTaskTest() {
        host.dir = dir.path();
        // Each new history list is repeated to the pages as a broadcast, which lets a test read it
        // back through host.payloads("join-history-updated").
        host.history.connect({}, [this](const storage::JoinHistory& list) {
            host.broadcast("join-history-updated", storage::to_json(list));
        });
        // The observer belongs to the whole process and captures this fixture, so the destructor
        // has to take it out again. It can be called on pool threads while the test thread reads
        // the lines, hence the lock.
        logging::set_observer([this](logging::Level level, std::string_view target, std::string_view message) {
            if (target != "parlo_lib::discord") return;
            std::lock_guard lock(log_mu);
            // Warnings get "W " and every other level "I ". A test can then check level and text
            // in one string, such as "I Discord RPC READY received (ipc)".
            logs.push_back(std::string(level == logging::Level::Warn ? "W " : "I ") + std::string(message));
        });
    }

    // The order matters. While a sender exists the task keeps waiting and join would not return,
    // so the sender goes first. The observer goes last because the ending task may still log. The
    // join also has to come before the members are destroyed: log_mu and logs are declared after
    // the pool and would otherwise vanish while its threads still use them.
    ~RpcTaskTest() override {
        control.reset();  // the task ends with its last sender
        pool.join();
        logging::set_observer({});
    }

    void start_sim(std::vector<std::string> args = {}) {
        testing::DiscordSimOptions o;
        // Port 0 lets the system pick a free port. The number actually used is read back from
        // sim->https_port() in start_task.
        o.https_port = 0;
        o.args = std::move(args);
        sim.emplace(o);
    }

    void configure(storage::Settings s) {
        // Settings go both to the file and to the live copy, so the task finds the same values
        // whichever it reads. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(storage::save_settings(host.config_dir(), s));
        host.settings.replace(s);
    }

    // `ipc_folder`: where to look for Discord instead of the simulator's or
    // an empty folder.
    void start_task(std::optional<std::string> ipc_folder = {}) {
        RpcTaskOptions options;
        // An explicit folder wins, then the simulator's folder, then the empty one. A test that
        // never calls start_sim therefore gets "no Discord found" whatever runs on the machine.
        std::string folder = ipc_folder ? *ipc_folder : sim ? sim->ipc_dir() : empty_ipc.path().string();
        options.connect.ipc_folders = {folder + "/"};
        // One port and a 200 ms limit keep the WebSocket search short, so a test without a usable
        // IPC socket reaches its "can't find" result quickly.
        options.connect.ws_first_port = 1;  // nothing listens there
        options.connect.ws_port_count = 1;
        options.connect.ws_port_time_limit = 200ms;
        // Both token hosts lead to the simulator's HTTPS port, and its CA file lets the TLS check
        // accept the simulator's certificate. Without a simulator the default hosts stay in place,
        // which is enough for tests that end before any sign-in.
        if (sim) options.tokens = {"localhost:" + std::to_string(sim->https_port()),
                                   "localhost:" + std::to_string(sim->https_port()), {sim->ca_file()}};
        options.timings = timings;
        control = spawn_task(pool.get_executor(), host, options);
    }

    // Needs start_task first, because control is empty until then.
    void send(discord::rpc::RpcControl c) { ASSERT_TRUE(control->send(c)); }

    json sim_cmd(json c) { return sim->command(std::move(c)); }

    // Signed in with the built-in application (no history) in channel 200
    // with Bob; true once the overlay shows both members.
    bool connect_in_channel_with_bob();

    // Names of the listed members, "*" after a speaking one.
    static std::vector<std::string> names(const nlohmann::ordered_json& state) {
        // Keeps the published order, so comparing the result checks sorting as well as membership.
        // With Bob speaking, the list reads "alice", "Bob*", "Sim User".
        std::vector<std::string> out;
        for (const auto& u : state["users"])
            out.push_back(u["display_name"].get<std::string>() + (u["speaking"].get<bool>() ? "*" : ""));
        return out;
    }

    // Joins kind and text into one line per entry. A channel entry carries its whole sentence as
    // the display name, giving "channel Joined General", while a member's entry gives "join
    // Carol".
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : host.join_history().entries())
            out.push_back(std::string(storage::kind_name(e.kind)) + " " + e.display_name);
        return out;
    }

    std::vector<std::string> taken_logs() {
        std::lock_guard lock(log_mu);
        // The exchange hands over the lines and leaves an empty list in one step under the lock,
        // so no line is lost or returned twice. Tests also call this just to discard what came
        // before the part they check.
        return std::exchange(logs, {});
    }

    std::optional<std::string> stored_access_token() {
        // Reads the file each time, so comparing two results shows whether the task really
        // replaced the token on disk. With no stored token the result is nullopt, which equals no
        // string.
        auto t = storage::load_token(host.config_dir());
        return t ? std::optional(t->access_token) : std::nullopt;
    }

    // The client's commands the simulator saw, in order ("AUTHORIZE", ...),
    // once it has reported `until` (its reports come on their own pipe).
    std::vector<std::string> client_commands(const std::string& until = "") {
        // Only looks at the events and takes none. The type and is_object checks come first
        // because the payload lookup needs a "recv" event and value() throws on anything but an
        // object.
        auto seen = [&] {
            for (const auto& e : sim->events())
                if (e.value("type", "") == "recv" && e["payload"].is_object() && e["payload"].value("cmd", "") == until)
                    return true;
            return false;
        };
        // Waits at most 500 times 10 ms, about 5 seconds. If the command never comes, the list is
        // returned as it stands and the caller's comparison fails instead of hanging. A matching
        // event left from earlier ends the wait at once, so callers that need a new one empty the
        // list first.
        for (int i = 0; !until.empty() && i < 500 && !seen(); ++i) std::this_thread::sleep_for(10ms);
        std::vector<std::string> out;
        // Removes the received events it returns, so the next call lists later commands only.
        // Calling it with no argument and ignoring the result is how tests set a starting point.
        for (const auto& e : sim->take_events([](const json& e) { return e.value("type", "") == "recv"; })) {
            const json& p = e["payload"];
            if (p.is_object() && p.contains("cmd")) out.push_back(p["cmd"].get<std::string>());
        }
        return out;
    }

    testing::TempFolder dir;
    testing::TempFolder empty_ipc;
    testing::FakeHost host;
    std::optional<discord::rpc::ControlSender> control;
    std::optional<testing::DiscordSim> sim;
    SessionTimings timings{2000ms, 300ms, 10000ms, 3000ms, {}};
    // Tests run their reply waiters on this pool too, so the destructor's join also waits for
    // those.
    boost::asio::thread_pool pool{2};
    std::mutex log_mu;
    std::vector<std::string> logs;
};

// The first publication after signing in: connected, the sign-in text cleared.
bool loaded(const nlohmann::ordered_json& j) { return j["status"] == "connected" && j["message"].is_null(); }

// Without a client_id the sign-in uses the built-in application and its sign-in service. Tests
// with an application of their own start from these settings and add an id and a secret.
storage::Settings built_in(bool history = true) {
    storage::Settings s;
    s.join_history_enabled = history;
    return s;
}

json member(const std::string& id, const std::string& username, const std::string& global_name) {
    return json{{"id", id}, {"username", username}, {"global_name", global_name}};
}

bool RpcTaskTest::connect_in_channel_with_bob() {
    start_sim();
    // The channel is selected before Connect, so the session's first load already finds it. The
    // two members waited for below are Bob and the signed-in user.
    sim_cmd({{"cmd", "channel"}, {"channel_id", "200"}, {"select", true}, {"members", {member("1", "bob", "Bob")}}});
    configure(built_in(false));
    start_task();
    send(discord::rpc::RpcControl::Connect);
    return host.wait_overlay([](const nlohmann::ordered_json& j) { return j["users"].size() == 2; }).has_value();
}

// First connection with approval, then everything a voice channel does.
TEST_F(RpcTaskTest, MainStoryFromApprovalToLeavingVoice) {
    start_sim();
    sim_cmd({{"cmd", "channel"}, {"channel_id", "200"}, {"name", "General"}, {"select", true},
             {"members", {member("1", "bob", "Bob"), member("2", "alice", "alice")}}});
    configure(built_in());
    start_task();
    send(discord::rpc::RpcControl::Connect);

    auto first = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["status"] == "connected" && !j["channel"].is_null(); });
    ASSERT_TRUE(first);
    const std::string ipc = "Discord IPC (" + sim->ipc_path() + ")";
    EXPECT_EQ(host.status_trail(),
              (std::vector<std::string>{"connecting|Looking for the Discord desktop app…",
                                        "connecting|Connected via Discord IPC. Signing in…", "authorizing|" + approve,
                                        "connected|" + signed_in, "connected|null"}));
    EXPECT_EQ(first->dump(),
              R"({"status":"connected","message":null,"channel":{"id":"200","name":"General"},"users":[)"
              R"({"id":"2","username":"alice","display_name":"alice","avatar":null,"discriminator":"0","speaking":false,"self_muted":false,"self_deafened":false,"server_muted":false,"server_deafened":false,"bot":false,"volume":100.0},)"
              R"({"id":"1","username":"bob","display_name":"Bob","avatar":null,"discriminator":"0","speaking":false,"self_muted":false,"self_deafened":false,"server_muted":false,"server_deafened":false,"bot":false,"volume":100.0},)"
              R"({"id":")" + me + R"(","username":"simuser","display_name":"Sim User","avatar":null,"discriminator":"0","speaking":false,"self_muted":false,"self_deafened":false,"server_muted":false,"server_deafened":false,"bot":false,"volume":100.0}],)"
              R"("me_id":")" + me + R"("})");
    // The code went to the sign-in service (built-in application) and the token was saved.
    auto http = sim->wait_event("http");
    ASSERT_TRUE(http);
    EXPECT_EQ((*http)["route"], "signin");
    EXPECT_EQ((*http)["fields"][0], json({"grant_type", "authorization_code"}));
    EXPECT_TRUE(stored_access_token().has_value());
    EXPECT_EQ(host.window_calls(), (std::vector<std::string>{"show", "show"}));
    EXPECT_EQ(history(), (std::vector<std::string>{"channel Joined General"}));
    EXPECT_TRUE(host.volume_sender().snapshot().has_value());

    // Speaking.
    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}});
    auto speaking = host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"alice", "Bob*", "Sim User"}; });
    ASSERT_TRUE(speaking);
    EXPECT_EQ((*speaking)["message"], nullptr);
    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}, {"speaking", false}});
    ASSERT_TRUE(host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"alice", "Bob", "Sim User"}; }));

    // Join and leave.
    sim_cmd({{"cmd", "join"}, {"member", member("3", "carol", "Carol")}});
    ASSERT_TRUE(host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j).size() == 4; }));
    sim_cmd({{"cmd", "leave"}, {"user_id", "2"}});
    auto after_leave = host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j).size() == 3; });
    ASSERT_TRUE(after_leave);
    EXPECT_EQ(names(*after_leave), (std::vector<std::string>{"Bob", "Carol", "Sim User"}));
    EXPECT_EQ(history(), (std::vector<std::string>{"channel Joined General", "join Carol", "leave alice"}));
    auto broadcast = host.payloads("join-history-updated");
    ASSERT_FALSE(broadcast.empty());
    EXPECT_EQ(json::parse(broadcast.back()).size(), 3u);

    // Switching channels.
    sim_cmd({{"cmd", "channel"}, {"channel_id", "300"}, {"name", "Raid"}, {"members", {member("5", "eve", "Eve")}}});
    sim->take_events([](const json&) { return true; });
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", "300"}});
    auto switched = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["channel"].is_object() && j["channel"]["id"] == "300"; });
    ASSERT_TRUE(switched);
    EXPECT_EQ(names(*switched), (std::vector<std::string>{"Eve", "Sim User"}));
    EXPECT_EQ(history().back(), "channel Switched to Raid");
    auto subscriptions = sim->wait_event([](const json& e) {
        return e.value("type", "") == "subscriptions" && e["subscriptions"].size() == 6 &&
               e["subscriptions"].dump().find(":300") != std::string::npos;
    });
    ASSERT_TRUE(subscriptions) << "VOICE_CHANNEL_SELECT and the five events of the new channel only";
    EXPECT_EQ(subscriptions->dump().find(":200"), std::string::npos);

    // A volume change through the volume channel.
    auto [reply_slot, reply_rx] = discord::rpc::make_reply_slot();
    ASSERT_TRUE(host.volume_sender().snapshot()->send(discord::rpc::VolumeRequest{"5", 55, std::move(reply_slot)}));
    std::promise<discord::rpc::ReplyOutcome> replied;
    auto reply_future = replied.get_future();
    boost::asio::co_spawn(
        pool, [&, rx = std::move(reply_rx)]() mutable -> boost::asio::awaitable<void> {
            auto v = co_await rx.receive(boost::asio::use_awaitable);
            replied.set_value(v ? *v : std::unexpected(base::Error("dropped")));
        },
        boost::asio::detached);
    ASSERT_EQ(reply_future.wait_for(10s), std::future_status::ready);
    auto reply = reply_future.get();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["volume"], 55);
    auto louder = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["users"][0]["volume"] == 55; });
    ASSERT_TRUE(louder);

    // Leaving voice.
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", nullptr}});
    // Published at once, and again after asking Discord for the channel.
    for (int i = 0; i < 2; ++i) {
        auto left = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["channel"].is_null() && j["users"].empty(); });
        ASSERT_TRUE(left);
        EXPECT_EQ((*left)["message"], "You're not in a voice channel.");
    }
    EXPECT_EQ(history().back(), "channel Left voice");

    // Disconnect: idle, nothing listed, no user, no volume channel.
    send(discord::rpc::RpcControl::Disconnect);
    auto idle = host.wait_status("idle");
    ASSERT_TRUE(idle);
    auto cleared = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["me_id"].is_null(); });
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->dump(), R"({"status":"idle","message":"Disconnected.","channel":null,"users":[],"me_id":null})");
    EXPECT_FALSE(host.volume_sender().snapshot().has_value());
    EXPECT_TRUE(sim->wait_event("disconnected"));
}


// Every way a session can end with a message: the status that shows it, one
// sentence without paths or codes, whether the stored token stays, and who
// tries again. Only an outcome of the user or a refusal waits for the user;
// Discord going away or hanging is tried again by the watcher (its AutoConnect),
// and a retry that fails the same way changes nothing on the screen.
TEST_F(RpcTaskTest, FailedSessionsShowTheirText) {
    struct Row {
        const char* name;
        bool with_sim = true;
        std::vector<std::string> sim_args = {};
        // An answer the simulator gives instead of its usual one.
        std::optional<nlohmann::json> sim_rule = std::nullopt;
        storage::Settings settings = built_in();
        bool stored_token = false;  // a live token "a-live" in token.json
        bool token_deleted = false;  // Discord said it is revoked
        std::chrono::milliseconds ready{2000};
        std::chrono::milliseconds authorize{10000};
        std::chrono::milliseconds command{3000};
        const char* status = "waiting-discord";
        std::string message;
        bool prefix_only = false;
        bool unreachable_token_host = false;
    };
    storage::Settings own_app_without_secret;
    own_app_without_secret.client_id = "555555555555555555";
    storage::Settings own_app_with_wrong_secret = own_app_without_secret;
    own_app_with_wrong_secret.client_secret = "wrong";
    const nlohmann::json authenticate = {{"cmd", "rule"}, {"match", "AUTHENTICATE"}, {"times", 1}};
    const std::string again = "Parlo tries again when Discord is back.";
    const std::vector<Row> rows = {
        {.name = "no credentials",
         .with_sim = false,
         .settings = own_app_without_secret,
         .message = "Add your Discord application Client ID and Client Secret in Settings, then connect."},
        {.name = "no Discord",
         .with_sim = false,
         .message = "Can't find the Discord desktop app. Open the official Discord app, stay signed in, and try "
                    "Connect again."},
        {.name = "READY never sent",
         .sim_args = {"--ready=silent"},
         .ready = 400ms,
         .message = "Timed out waiting for Discord READY. Confirm the official Discord desktop app is running."},
        {.name = "READY time already used up",
         .sim_args = {"--ready=silent"},
         .ready = 0ms,
         .message = "Discord never sent READY. Confirm the official Discord desktop app is running and the Client ID "
                    "is correct."},
        {.name = "ERROR before READY",
         .sim_args = {"--ready=error"},
         .message = "Discord refused the connection; check the Client ID in Settings."},
        // What Discord said when it closed the link is shown (after signing
        // in as well: DiscordsCloseCodeIsShownAfterSigningInToo).
        {.name = "closed before READY with Discord's code",
         .sim_args = {"--ready=close"},
         .status = "error",
         .message = "Invalid Client ID. Check the value in Settings."},
        {.name = "closed before READY without a code",
         .sim_args = {"--ready=close", R"(--ready_close={"code":null,"message":null})"},
         .message = "Discord closed the connection before READY."},
        // Discord went away or hung while signing in: the token stays.
        {.name = "link lost during AUTHENTICATE",
         .sim_rule = [&] { auto r = authenticate; r["action"] = "drop"; return r; }(),
         .stored_token = true,
         .message = "Lost the connection to Discord while signing in; " + again},
        {.name = "Discord closes the link during AUTHENTICATE (a read error)",
         .sim_rule = [&] { auto r = authenticate; r["action"] = "close"; r["code"] = 1000; return r; }(),
         .stored_token = true,
         .message = "Lost the connection to Discord while signing in; " + again},
        {.name = "Discord's own time-out during AUTHENTICATE",
         .sim_rule = [&] { auto r = authenticate; r["action"] = "ignore"; return r; }(),
         .stored_token = true,
         .command = 300ms,
         .message = "Discord did not answer while signing in; " + again},
        // Discord closes the link saying the token is revoked: its sentence, the token gone.
        {.name = "Discord closes the link during AUTHENTICATE with 4003",
         .sim_rule = [&] { auto r = authenticate; r["action"] = "close"; r["code"] = 4003; return r; }(),
         .stored_token = true,
         .token_deleted = true,
         .status = "error",
         .message = "The access token was revoked. Use Re-authorize in Settings."},
        // What the user did or a refusal: only the user's next action tries again.
        {.name = "approval time-out",
         .sim_args = {"--authorize=ignore"},
         .authorize = 400ms,
         .status = "error",
         .message = "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization "
                    "popup, then click Connect again."},
        {.name = "approval declined",
         .sim_args = {"--authorize=decline"},
         .status = "error",
         .message = "Discord declined the sign-in (you clicked Cancel)."},
        {.name = "both scope lists refused",
         .sim_args = {"--authorize=reject_all_scopes"},
         .status = "error",
         .message = std::string(discord::auth::scopes_refused_text)},
        {.name = "code exchange refused",
         .sim_args = {"--token_mode=reject"},
         .status = "error",
         .message = "Discord did not give Parlo a token for the approval; click Connect to try again."},
        {.name = "wrong client secret",
         .sim_args = {"--client_secret=right"},
         .settings = own_app_with_wrong_secret,
         .status = "error",
         .message = "Discord did not accept the Client ID and Client Secret; check both in Settings under Advanced, "
                    "then click Connect."},
        {.name = "the new token refused",
         .sim_args = {"--authenticate=reject"},
         .status = "error",
         .message = "Discord refused the new sign-in; click Connect to try again."},
        {.name = "sign-in service unreachable",
         .status = "error",
         .message = "Could not reach the sign-in service at localhost:1: ",
         .prefix_only = true,
         .unreachable_token_host = true},
        {.name = "another refusal of the approval",
         .sim_rule = nlohmann::json{{"cmd", "rule"}, {"match", "AUTHORIZE"}, {"action", "error"},
                                    {"message", "Invalid OAuth2 credentials"}},
         .status = "error",
         .message = "Discord refused the sign-in; check the Client ID in Settings, then click Connect."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempFolder folder;
        testing::FakeHost host;
        host.dir = folder.path();
        ASSERT_TRUE(storage::save_settings(host.config_dir(), row.settings));
        host.settings.replace(row.settings);
        host.discord_running_ = row.with_sim;
        std::optional<testing::DiscordSim> discord;
        if (row.with_sim) {
            testing::DiscordSimOptions o;
            o.https_port = 0;
            o.args = row.sim_args;
            discord.emplace(o);
            if (row.sim_rule) discord->command(*row.sim_rule);
            if (row.stored_token) {
                discord->command({{"cmd", "issue_token"}, {"access_token", "a-live"}, {"refresh_token", "r-live"}});
                ASSERT_TRUE(storage::save_token(host.config_dir(), storage::TokenSet{"a-live", "r-live", 0}));
            }
        }
        RpcTaskOptions options;
        options.connect.ipc_folders = {(discord ? discord->ipc_dir() : empty_ipc.path().string()) + "/"};
        options.connect.ws_first_port = 1;
        options.connect.ws_port_count = 1;
        options.connect.ws_port_time_limit = 200ms;
        if (discord) options.tokens = {"localhost:" + std::to_string(discord->https_port()),
                                       "localhost:" + std::to_string(discord->https_port()), {discord->ca_file()}};
        if (row.unreachable_token_host) options.tokens.signin_host = "localhost:1";
        options.timings = {row.ready, 300ms, row.authorize, row.command, {}};
        boost::asio::thread_pool runtime(2);
        std::optional<discord::rpc::ControlSender> control = spawn_task(runtime.get_executor(), host, options);
        taken_logs();
        control->send(discord::rpc::RpcControl::Connect);

        auto ended = host.wait_overlay([](const nlohmann::ordered_json& j) {
            return j["status"] == "waiting-discord" || j["status"] == "error";
        });
        ASSERT_TRUE(ended);
        const std::string& expected = row.message;
        EXPECT_EQ((*ended)["status"], row.status);
        std::string shown = (*ended)["message"];
        if (row.prefix_only) {
            EXPECT_TRUE(shown.starts_with(expected)) << shown;
        } else {
            EXPECT_EQ(shown, expected);
        }
        EXPECT_EQ(shown.find('/'), std::string::npos) << "no path: " << shown;
        EXPECT_EQ(shown.find(".."), std::string::npos) << shown;
        EXPECT_EQ(shown.find("error 4"), std::string::npos) << "no code: " << shown;
        EXPECT_EQ((*ended)["users"].size(), 0u);
        EXPECT_EQ(storage::load_token(host.config_dir()).has_value(), row.stored_token && !row.token_deleted)
            << "the token stays unless Discord revoked it";

        // The log has the whole chain.
        auto lines = taken_logs();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("W discord rpc session ended: ")) << lines.back();
        // Waiting for Discord hides the overlay only when Discord is not running.
        const bool hides = std::string(row.status) == "waiting-discord" && !row.with_sim;
        const auto calls = host.window_calls_within(hides ? 5000ms : 100ms);
        EXPECT_EQ(!calls.empty() && calls.back() == "hide", hides);

        // The watcher's AutoConnect: a failure that waits for Discord is tried
        // again, quietly, as the Connect it came from; one that waits for the
        // user is not.
        const bool retries = std::string(row.status) == "waiting-discord";
        if (discord) discord->take_events([](const json& e) { return e.value("type", "") == "connected"; });
        host.clear();
        control->send(discord::rpc::RpcControl::AutoConnect);
        if (discord) {
            EXPECT_EQ(discord->wait_event("connected", retries ? 5000ms : 400ms).has_value(), retries);
            if (retries && row.sim_rule) {
                // The rule answered once: this time the stored token signs in.
                EXPECT_TRUE(host.wait_status("connected"));
            }
        }
        if (!discord || !row.sim_rule) {
            std::this_thread::sleep_for(retries ? row.ready + 600ms : 300ms);
            EXPECT_EQ(host.status_trail(), std::vector<std::string>{}) << "the same failure again does not flicker";
        }
        control.reset();
        runtime.join();
    }
}

// Discord shows its approval prompt only in a session that a person's
// Connect started. A session of the program's own, at start-up or when the
// watcher sees Discord back, that finds the stored token refused signs out.
TEST_F(RpcTaskTest, OnlyAPersonsConnectMakesDiscordAskForApproval) {
    enum class Start { person, start_up, watcher };
    enum class Token { valid, refused, refresh_refused };
    struct Row {
        Start start;
        Token token;
        int authorizations;
    };
    const Row rows[] = {
        {Start::person, Token::valid, 0},   {Start::person, Token::refused, 1},   {Start::person, Token::refresh_refused, 1},
        {Start::start_up, Token::valid, 0}, {Start::start_up, Token::refused, 0}, {Start::start_up, Token::refresh_refused, 0},
        {Start::watcher, Token::valid, 0},  {Start::watcher, Token::refused, 0},  {Start::watcher, Token::refresh_refused, 0},
    };
    const char* starts[] = {"person", "start-up", "watcher"};
    const char* tokens[] = {"valid", "refused", "refresh refused"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(starts[static_cast<int>(row.start)]) + ", " + tokens[static_cast<int>(row.token)]);
        testing::TempFolder folder;
        testing::FakeHost host;
        host.dir = folder.path();
        host.settings.replace(built_in(false));
        ASSERT_TRUE(storage::save_settings(host.config_dir(), built_in(false)));
        testing::DiscordSimOptions o;
        o.https_port = 0;
        testing::DiscordSim discord(o);
        RpcTaskOptions options;
        options.connect.ipc_folders = {discord.ipc_dir() + "/"};
        options.connect.ws_first_port = 1;
        options.connect.ws_port_count = 1;
        options.connect.ws_port_time_limit = 200ms;
        options.tokens = {"localhost:" + std::to_string(discord.https_port()),
                          "localhost:" + std::to_string(discord.https_port()), {discord.ca_file()}};
        options.timings = timings;
        boost::asio::thread_pool runtime(2);
        std::optional<discord::rpc::ControlSender> control = spawn_task(runtime.get_executor(), host, options);

        const auto store = [&] {
            discord.command({{"cmd", "revoke_tokens"}});
            if (row.token == Token::valid) {
                discord.command({{"cmd", "issue_token"}, {"access_token", "a-live"}, {"refresh_token", "r-live"}});
                return storage::save_token(host.config_dir(), TokenSet{"a-live", "r-live", 0});
            }
            return storage::save_token(host.config_dir(),
                                       TokenSet{"a-old", row.token == Token::refused ? "" : "r-unknown", 0});
        };
        if (row.start == Start::watcher) {
            // Signed in once by a person; then Discord goes away.
            discord.command({{"cmd", "issue_token"}, {"access_token", "a-first"}, {"refresh_token", "r-first"}});
            ASSERT_TRUE(storage::save_token(host.config_dir(), TokenSet{"a-first", "r-first", 0}));
            control->send(discord::rpc::RpcControl::Connect);
            ASSERT_TRUE(host.wait_overlay(loaded));
            discord.command({{"cmd", "drop"}});
            ASSERT_TRUE(host.wait_status("waiting-discord"));
        }
        ASSERT_TRUE(store());
        discord.take_events([](const json& e) { return e.value("type", "") == "recv"; });
        host.clear();
        control->send(row.start == Start::person ? discord::rpc::RpcControl::Connect : discord::rpc::RpcControl::AutoConnect);

        const bool signs_in = row.token == Token::valid || row.start == Start::person;
        auto ended = host.wait_overlay([](const nlohmann::ordered_json& j) {
            return j["status"] == "connected" || j["status"] == "idle" || j["status"] == "error";
        });
        ASSERT_TRUE(ended);
        if (signs_in) {
            EXPECT_EQ((*ended)["status"], "connected");
        } else {
            EXPECT_EQ(ended->dump(), R"({"status":"idle","message":"Discord no longer accepts the stored sign-in; )"
                                     R"(click Connect to sign in again.","channel":null,"users":[],"me_id":null})");
            EXPECT_FALSE(storage::load_token(host.config_dir()).has_value());
        }
        control.reset();
        runtime.join();
        const auto received = discord.take_events([](const json& e) { return e.value("type", "") == "recv"; });
        const auto authorizations = std::count_if(received.begin(), received.end(), [](const json& e) {
            return e["payload"].is_object() && e["payload"].value("cmd", "") == "AUTHORIZE";
        });
        EXPECT_EQ(authorizations, row.authorizations);
    }
}

// A person's Connect that found no Discord stands: once Discord is there,
// the watcher's nudge carries it out, approval prompt and all, once.
TEST_F(RpcTaskTest, AConnectThatFoundNoDiscordIsCarriedOutWhenDiscordComes) {
    start_sim();
    configure(built_in(false));
    // Discord's socket is elsewhere until it "starts".
    testing::TempFolder watched;
    start_task(watched.path().string());
    send(discord::rpc::RpcControl::Connect);
    auto away = host.wait_status("waiting-discord");
    ASSERT_TRUE(away);
    EXPECT_TRUE((*away)["message"].get<std::string>().starts_with("Can't find the Discord desktop app."));

    std::filesystem::rename(sim->ipc_path(), watched.path() / "discord-ipc-0");
    host.clear();
    send(discord::rpc::RpcControl::AutoConnect);
    ASSERT_TRUE(host.wait_status("authorizing", approve));
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_EQ(client_commands("GET_SELECTED_VOICE_CHANNEL"),
              (std::vector<std::string>{"AUTHORIZE", "AUTHENTICATE", "SUBSCRIBE", "GET_SELECTED_VOICE_CHANNEL"}));
    // The retry does not show its own search while it looks.
    EXPECT_EQ(host.status_trail().front(), "authorizing|" + approve);

    // Carried out: a later loss of Discord comes back with the token, no prompt.
    sim_cmd({{"cmd", "drop"}});
    ASSERT_TRUE(host.wait_status("waiting-discord"));
    send(discord::rpc::RpcControl::AutoConnect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_EQ(client_commands("GET_SELECTED_VOICE_CHANNEL"),
              (std::vector<std::string>{"AUTHENTICATE", "SUBSCRIBE", "GET_SELECTED_VOICE_CHANNEL"}));
}

// A stored token that works is used without asking; one that neither works
// nor refreshes is deleted and the user is asked to approve.
TEST_F(RpcTaskTest, StoredTokensAreUsedRefreshedOrReplaced) {
    start_sim();
    configure(built_in(false));
    auto issued = sim_cmd({{"cmd", "issue_token"}, {"access_token", "a-live"}, {"refresh_token", "r-live"}});
    ASSERT_TRUE(storage::save_token(host.config_dir(), storage::TokenSet{"a-live", "r-live", base::unix_now() + 3600}));
    start_task();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_EQ(client_commands("GET_SELECTED_VOICE_CHANNEL"),
              (std::vector<std::string>{"AUTHENTICATE", "SUBSCRIBE", "GET_SELECTED_VOICE_CHANNEL"}));
    send(discord::rpc::RpcControl::Disconnect);
    ASSERT_TRUE(host.wait_status("idle"));
    ASSERT_TRUE(host.wait_status("idle"));  // and the emptied roster
    host.clear();

    // Expired, and its refresh token is unknown to Discord.
    ASSERT_TRUE(storage::save_token(host.config_dir(), storage::TokenSet{"a-stale", "r-unknown", base::unix_now() - 5}));
    taken_logs();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    const std::string ipc = "Discord IPC (" + sim->ipc_path() + ")";
    EXPECT_EQ(host.status_trail(),
              (std::vector<std::string>{"connecting|Looking for the Discord desktop app…",
                                        "connecting|Connected via Discord IPC. Signing in…", "authorizing|" + approve,
                                        "connected|" + signed_in, "connected|null"}));
    auto lines = taken_logs();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "I Discord RPC READY received (ipc)");
    EXPECT_EQ(lines[1], "W token refresh failed: Discord token endpoint returned 400 Bad Request: Invalid \"refresh_token\" in request.");
    EXPECT_EQ(lines[2], "W authenticate with stored token failed: Discord RPC error 4009: Invalid token");
    EXPECT_EQ(lines[3], "I token exchange succeeded without redirect_uri");
    auto token = stored_access_token();
    ASSERT_TRUE(token);
    EXPECT_NE(*token, "a-stale");
}

// Discord refuses rpc.voice.read, then wants the redirect URI with the code.
TEST_F(RpcTaskTest, ScopeAndRedirectRefusalsAreRetriedOnce) {
    start_sim({"--authorize=reject_scope", "--token_mode=require_redirect", "--client_secret=s3cret"});
    storage::Settings own = built_in(false);
    own.client_id = "555555555555555555";
    own.client_secret = " s3cret ";
    configure(own);
    start_task();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("connected", signed_in));
    auto trail = host.status_trail();
    ASSERT_GE(trail.size(), 4u);
    EXPECT_EQ(trail[2], "authorizing|" + approve);
    EXPECT_EQ(trail[3],
              "authorizing|Discord rejected the rpc.voice.read scope (it's private beta). Retrying with rpc and identify only…");
    std::vector<json> scopes;
    while (auto a = sim->wait_event("authorize", 100ms)) scopes.push_back((*a)["scopes"]);
    EXPECT_EQ(scopes, (std::vector<json>{{"rpc", "rpc.voice.read", "rpc.voice.write", "identify"}, {"rpc", "identify"}}));
    std::vector<json> forms;
    while (auto h = sim->wait_event("http", 100ms)) forms.push_back((*h)["fields"]);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].size(), 4u) << "client_id, client_secret (trimmed), grant_type, code";
    EXPECT_EQ(forms[0][1], json({"client_secret", "s3cret"}));
    EXPECT_EQ(forms[1][4], json({"redirect_uri", "http://localhost"}));
    auto lines = taken_logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "I token exchange without redirect_uri was rejected; retrying with http://localhost"),
              lines.end());
}

// Discord drops the session's token: the user is signed out, the token is
// forgotten, and nobody is asked to approve until they click Connect. The
// same error as the answer to a volume change is only a warning.
TEST_F(RpcTaskTest, TokenRejectedDuringTheSessionSignsOutWithoutAPrompt) {
    ASSERT_TRUE(connect_in_channel_with_bob());

    sim_cmd({{"cmd", "rule"}, {"match", "SET_USER_VOICE_SETTINGS"}, {"action", "error"}, {"code", 4009},
             {"message", "Invalid token"}, {"times", 1}});
    auto [reply_slot, reply_rx] = discord::rpc::make_reply_slot();
    ASSERT_TRUE(host.volume_sender().snapshot()->send(discord::rpc::VolumeRequest{"1", 150, std::move(reply_slot)}));
    std::promise<std::string> answer;
    boost::asio::co_spawn(
        pool, [&, rx = std::move(reply_rx)]() mutable -> boost::asio::awaitable<void> {
            auto v = co_await rx.receive(boost::asio::use_awaitable);
            answer.set_value(!v ? "dropped" : *v ? "data" : v->error().plain());
        },
        boost::asio::detached);
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "Discord RPC error 4009: Invalid token");
    auto first_token = stored_access_token();
    host.clear();
    client_commands("SET_USER_VOICE_SETTINGS");

    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}});
    ASSERT_TRUE(host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"Bob*", "Sim User"}; }));
    host.clear();
    sim_cmd({{"cmd", "error_event"}, {"code", 4009}, {"message", "Invalid token"}});
    // Signed out at once: nobody listed, nobody speaking, no user.
    auto signed_out = host.wait_status("idle");
    ASSERT_TRUE(signed_out);
    EXPECT_EQ(signed_out->dump(),
              R"({"status":"idle","message":"Discord no longer accepts the stored sign-in; click Connect to sign in again.","channel":null,"users":[],"me_id":null})");
    EXPECT_FALSE(stored_access_token().has_value());
    ASSERT_TRUE(sim->wait_event("disconnected"));
    EXPECT_EQ(client_commands(), std::vector<std::string>{}) << "no AUTHORIZE";
    auto lines = taken_logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "W Discord RPC error 4009: Invalid token"), lines.end());
    for (const auto& l : lines) EXPECT_FALSE(l.starts_with("W discord rpc session ended")) << l;

    // Nothing to resume: the watcher's nudge starts nothing; Connect asks.
    sim->take_events([](const json& e) { return e.value("type", "") == "connected"; });
    send(discord::rpc::RpcControl::AutoConnect);
    EXPECT_FALSE(sim->wait_event("connected", 300ms));
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("authorizing"));
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_NE(stored_access_token(), first_token);
}

// A volume change refused for want of the scope says what grants it.
TEST_F(RpcTaskTest, AVolumeChangeWithoutTheScopeSaysToReauthorize) {
    ASSERT_TRUE(connect_in_channel_with_bob());
    sim_cmd({{"cmd", "rule"}, {"match", "SET_USER_VOICE_SETTINGS"}, {"action", "error"}, {"code", 4006},
             {"message", "Not authenticated or invalid scope"}, {"times", 1}});
    auto [reply_slot, reply_rx] = discord::rpc::make_reply_slot();
    ASSERT_TRUE(host.volume_sender().snapshot()->send(discord::rpc::VolumeRequest{"1", 150, std::move(reply_slot)}));
    std::promise<std::string> answer;
    boost::asio::co_spawn(
        pool, [&, rx = std::move(reply_rx)]() mutable -> boost::asio::awaitable<void> {
            auto v = co_await rx.receive(boost::asio::use_awaitable);
            answer.set_value(!v ? "dropped" : *v ? "data" : v->error().chain());
        },
        boost::asio::detached);
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(),
              "Discord did not give Parlo permission to change volumes; use Re-authorize in Settings to grant it.: "
              "Discord RPC error 4006: Not authenticated or invalid scope");
}

// Only Discord's refusal costs the stored token: a link lost in the middle of
// signing in, or an ERROR event about something else, keeps it.
TEST_F(RpcTaskTest, TransientFailuresAndUnrelatedErrorsKeepTheStoredToken) {
    start_sim();
    configure(built_in(false));
    sim_cmd({{"cmd", "issue_token"}, {"access_token", "a-live"}, {"refresh_token", "r-live"}});
    ASSERT_TRUE(storage::save_token(host.config_dir(), storage::TokenSet{"a-live", "r-live", base::unix_now() + 3600}));
    sim_cmd({{"cmd", "rule"}, {"match", "AUTHENTICATE"}, {"action", "drop"}, {"times", 1}});
    start_task();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("waiting-discord"));
    EXPECT_EQ(stored_access_token(), "a-live");

    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_EQ(client_commands("GET_SELECTED_VOICE_CHANNEL"),
              (std::vector<std::string>{"AUTHENTICATE", "AUTHENTICATE", "SUBSCRIBE", "GET_SELECTED_VOICE_CHANNEL"}))
        << "the kept token signs in without a new approval";

    host.clear();
    sim_cmd({{"cmd", "error_event"}, {"code", 4005}, {"message", "Unknown voice channel 840101"}});
    sim_cmd({{"cmd", "error_event"}, {"code", 4000}, {"message", "Invalid token 4009"}, {"revoke", false}});
    for (int i = 0; i < 200; ++i) {
        auto lines = taken_logs();
        if (std::find(lines.begin(), lines.end(), "W Discord RPC error 4000: Invalid token 4009") != lines.end()) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(host.status_trail(), std::vector<std::string>{}) << "the session goes on";
    EXPECT_EQ(stored_access_token(), "a-live");
    EXPECT_EQ(client_commands(), std::vector<std::string>{}) << "no new approval";
}

// A reply to a nonce Parlo never sent changes nothing, whatever it carries.
TEST_F(RpcTaskTest, RepliesToCommandsNeverSentAreIgnored) {
    ASSERT_TRUE(connect_in_channel_with_bob());
    // The first load's last subscription has reached Discord: whatever is
    // sent from here on answers the forged reply.
    ASSERT_TRUE(sim->wait_event([](const json& e) {
        auto p = e.find("payload");
        return e.value("type", "") == "recv" && p != e.end() && p->is_object() && p->value("cmd", "") == "SUBSCRIBE" &&
               p->contains("evt") && (*p)["evt"] == "SPEAKING_STOP";
    }));
    client_commands();
    taken_logs();
    json forged{{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"evt", nullptr}, {"nonce", "0b1f2c3d-0000-4000-8000-000000000000"}};
    // The data is shaped like a real channel answer. Had it been accepted, the overlay would show
    // channel 666 and new subscriptions would go out, and both are checked below.
    forged["data"] = {{"id", "666"}, {"name", "Forged"}, {"voice_states", json::array()}};
    sim_cmd({{"cmd", "send"}, {"payload", forged}});
    // Messages on one link arrive in order, so once Bob shows as speaking the forged reply has
    // already been processed. This replaces a fixed delay.
    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}});  // comes after the forged reply
    auto speaking = host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"Bob*", "Sim User"}; });
    ASSERT_TRUE(speaking);
    EXPECT_EQ((*speaking)["channel"]["id"], "200");
    EXPECT_EQ(client_commands(), std::vector<std::string>{}) << "nothing subscribed for the forged channel";
    auto lines = taken_logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "I ignored a reply to a command never sent (cmd=GET_SELECTED_VOICE_CHANNEL)"),
              lines.end());
}

// A close with one of Discord's codes ends the session with its sentence,
// whether it comes while a command waits or in the event loop.
TEST_F(RpcTaskTest, DiscordsCloseCodeIsShownAfterSigningInToo) {
    const std::string invalid_id = "Invalid Client ID. Check the value in Settings.";
    start_sim();
    sim_cmd({{"cmd", "rule"}, {"match", "GET_SELECTED_VOICE_CHANNEL"}, {"action", "close"}, {"code", 4000},
             {"message", "Invalid Client ID"}, {"times", 1}});
    configure(built_in(false));
    start_task();
    send(discord::rpc::RpcControl::Connect);
    // A refused Client ID waits for the user: a retry would get the same answer.
    auto during_command = host.wait_status("error");
    ASSERT_TRUE(during_command);
    EXPECT_EQ((*during_command)["message"], invalid_id);

    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    sim_cmd({{"cmd", "close"}, {"code", 4000}, {"message", "Invalid Client ID"}});
    auto in_loop = host.wait_status("error");
    ASSERT_TRUE(in_loop);
    EXPECT_EQ((*in_loop)["message"], invalid_id);
}

// A lost link takes away what depended on it, namely the members, the channel and the volume
// sender, but leaves the user id and the stored token. The sign-in itself is still good, and only
// Disconnect clears the user id.
TEST_F(RpcTaskTest, LosingTheLinkEndsTheSessionButKeepsTheUser) {
    ASSERT_TRUE(connect_in_channel_with_bob());
    sim_cmd({{"cmd", "drop"}});
    auto lost = host.wait_status("waiting-discord");
    ASSERT_TRUE(lost);
    EXPECT_EQ((*lost)["message"], "Lost the connection to Discord.");
    EXPECT_EQ((*lost)["users"].size(), 0u);
    EXPECT_TRUE((*lost)["channel"].is_null());
    EXPECT_EQ((*lost)["me_id"], me);
    EXPECT_FALSE(host.volume_sender().snapshot().has_value());
    EXPECT_TRUE(stored_access_token().has_value()) << "a lost link is no reason to forget the token";

    // No session is running any more, yet Disconnect still has to replace the message and clear
    // the remembered user.
    send(discord::rpc::RpcControl::Disconnect);
    auto cleared = host.wait_overlay([](const nlohmann::ordered_json& j) { return j["me_id"].is_null(); });
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->dump(), R"({"status":"idle","message":"Disconnected.","channel":null,"users":[],"me_id":null})");
}

// Disconnect and Reauthorize drop a session that waits for the user's approval.
TEST_F(RpcTaskTest, ControlMessagesDropASessionThatWaits) {
    start_sim({"--authorize=ignore"});
    configure(built_in(false));
    start_task();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("authorizing"));
    ASSERT_TRUE(sim->wait_command("AUTHORIZE"));
    send(discord::rpc::RpcControl::Disconnect);
    auto idle = host.wait_status("idle", std::string("Disconnected."));
    ASSERT_TRUE(idle);
    ASSERT_TRUE(sim->wait_event("disconnected"));
    EXPECT_EQ(client_commands(), std::vector<std::string>{}) << "nothing more was sent";

    // Re-authorize while the approval waits: a new session asks again at once.
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("authorizing"));
    ASSERT_TRUE(sim->wait_command("AUTHORIZE"));
    sim_cmd({{"cmd", "set"}, {"authorize", "approve"}});
    host.clear();
    send(discord::rpc::RpcControl::Reauthorize);
    ASSERT_TRUE(host.wait_overlay(loaded));
    const std::string ipc = "Discord IPC (" + sim->ipc_path() + ")";
    // The roster is emptied first (status unchanged), then the new status.
    EXPECT_EQ(host.status_trail(),
              (std::vector<std::string>{"authorizing|" + approve, "connecting|Re-authorizing with Discord…",
                                        "connecting|Looking for the Discord desktop app…",
                                        "connecting|Connected via Discord IPC. Signing in…", "authorizing|" + approve,
                                        "connected|" + signed_in, "connected|null"}));

    // Connect while connected changes nothing; a Connect queued behind a
    // Disconnect connects again.
    auto connections = sim->take_events([](const json& e) { return e.value("type", "") == "connected"; }).size();
    EXPECT_EQ(connections, 3u);
    send(discord::rpc::RpcControl::Connect);
    send(discord::rpc::RpcControl::Disconnect);
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("idle", std::string("Disconnected.")));
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_EQ(sim->take_events([](const json& e) { return e.value("type", "") == "connected"; }).size(), 1u);
}

// Re-authorize keeps the stored token until Discord gives a new one: a
// declined prompt leaves the user signed in as before, with one prompt only.
TEST_F(RpcTaskTest, ADeclinedReauthorizationKeepsTheEarlierSignIn) {
    ASSERT_TRUE(connect_in_channel_with_bob());
    const auto before = stored_access_token();
    ASSERT_TRUE(before);
    sim_cmd({{"cmd", "set"}, {"authorize", "decline"}});
    // Leaves the list empty, so the first command below is the first one of the re-authorization.
    client_commands();
    send(discord::rpc::RpcControl::Reauthorize);
    const std::string kept = "Discord declined the sign-in (you clicked Cancel). Parlo is still signed in as before.";
    // Waiting for both members as well as the text shows that the session was fully restored,
    // channel included, and that the message survived the loading.
    auto back = host.wait_overlay([&](const nlohmann::ordered_json& j) {
        return j["status"] == "connected" && j["message"] == kept && j["users"].size() == 2;
    });
    ASSERT_TRUE(back);
    EXPECT_EQ(stored_access_token(), before);
    auto sent = client_commands("GET_SELECTED_VOICE_CHANNEL");
    ASSERT_GE(sent.size(), 2u);
    // Order matters here: the new prompt comes first, and after it is declined the kept token
    // signs in. The count below rules out a second prompt.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
              (std::vector<std::string>{"AUTHORIZE", "AUTHENTICATE"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "AUTHORIZE"), 1);

    // Approved this time: the new token replaces the old one.
    sim_cmd({{"cmd", "set"}, {"authorize", "approve"}});
    send(discord::rpc::RpcControl::Reauthorize);
    // The prompt is waited for first, so a state from before this re-authorization cannot pass for
    // the new sign-in.
    ASSERT_TRUE(host.wait_status("authorizing"));
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_NE(stored_access_token(), before);
}

// New credentials end a running session and start one with them; without a
// running session there is nothing to restart.
TEST_F(RpcTaskTest, RestartStartsARunningSessionAgain) {
    ASSERT_TRUE(connect_in_channel_with_bob());
    send(discord::rpc::RpcControl::Disconnect);
    ASSERT_TRUE(host.wait_status("idle"));
    ASSERT_TRUE(sim->wait_event("disconnected"));
    host.clear();
    send(discord::rpc::RpcControl::Restart);
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a session
    // started by mistake time to publish a status.
    std::this_thread::sleep_for(300ms);
    // (The disconnect's own idle report may still land after the clear.)
    for (const std::string& status : host.status_trail())
        EXPECT_TRUE(status.starts_with("idle|")) << status << ": nothing runs, nothing restarts";

    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    // The simulator's reports come on a pipe of their own and may trail what
    // the program shows: the connections so far are counted out once quiet.
    while (sim->wait_event("connected", 300ms)) {
    }
    send(discord::rpc::RpcControl::Restart);
    ASSERT_TRUE(host.wait_status("connecting", std::string("Looking for the Discord desktop app…")));
    ASSERT_TRUE(host.wait_overlay(loaded));
    EXPECT_TRUE(sim->wait_event("disconnected"));
    EXPECT_TRUE(sim->wait_event("connected")) << "the restart connects again";
    EXPECT_FALSE(sim->wait_event("connected", 300ms)) << "and only once";
}

// A volume change that waits in the queue when the session is dropped is
// answered by dropping its reply slot: the requester learns the link is gone.
TEST_F(RpcTaskTest, AVolumeChangeQueuedWhenTheSessionEndsIsDropped) {
    start_sim();
    // Leaves the channel question unanswered, which holds the session at a known point: signed in,
    // with a volume sender, but not yet reading volume requests.
    sim_cmd({{"cmd", "rule"}, {"match", "GET_SELECTED_VOICE_CHANNEL"}, {"action", "ignore"}});
    configure(built_in(false));
    start_task();
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_status("connected", signed_in));
    ASSERT_TRUE(sim->wait_command("GET_SELECTED_VOICE_CHANNEL"));  // the session waits for it
    auto [reply_slot, reply_rx] = discord::rpc::make_reply_slot();
    // The request enters the queue while the session is still waiting, and the Disconnect after it
    // ends the session before the request is read.
    ASSERT_TRUE(host.volume_sender().snapshot()->send(discord::rpc::VolumeRequest{"1", 80, std::move(reply_slot)}));
    send(discord::rpc::RpcControl::Disconnect);
    std::promise<std::string> answer;
    boost::asio::co_spawn(
        pool, [&, rx = std::move(reply_rx)]() mutable -> boost::asio::awaitable<void> {
            auto v = co_await rx.receive(boost::asio::use_awaitable);
            answer.set_value(v ? "answered" : "dropped");
        },
        boost::asio::detached);
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "dropped");
    EXPECT_FALSE(host.volume_sender().snapshot().has_value());
    EXPECT_FALSE(sim->wait_command("SET_USER_VOICE_SETTINGS", 200ms)) << "nothing was sent for it";
}

// Whatever is thrown out of a session ends it like a session error: the
// status says so, the log has the whole chain, and Connect starts a new
// session. A runtime folder too deep for socket addresses once did that.
TEST_F(RpcTaskTest, AnythingThrownOutOfASessionEndsItLikeAnError) {
    const std::string deep = (empty_ipc.path() / std::string(100, 'r')).string();
    std::filesystem::create_directories(deep);
    configure(built_in(false));
    start_task(deep);
    send(discord::rpc::RpcControl::Connect);
    auto not_found = host.wait_status("waiting-discord");
    ASSERT_TRUE(not_found);
    EXPECT_TRUE((*not_found)["message"].get<std::string>().starts_with("Can't find the Discord desktop app."))
        << not_found->dump();
    auto found = taken_logs();
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.back().find("(IPC: File name too long; WebSocket: "), std::string::npos) << found.back();

    host.throw_on_next_notice_ = true;  // while the session reports that it looks for Discord
    send(discord::rpc::RpcControl::Connect);
    const std::string unexpected = "The connection to Discord stopped on an unexpected error.";
    auto failed = host.wait_status("waiting-discord");
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["message"], unexpected);
    auto lines = taken_logs();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "W discord rpc session ended: " + unexpected + ": the windows are gone");

    send(discord::rpc::RpcControl::Connect);
    EXPECT_TRUE(host.wait_status("connecting", std::string("Looking for the Discord desktop app…")));
    EXPECT_TRUE(host.wait_status("waiting-discord"));
}

// Discord pushes events whenever it likes, also while Parlo waits for the
// reply to a command: none is lost, and each is handled in order once the
// reply came.
TEST_F(RpcTaskTest, EventsThatArriveWhileACommandWaitsAreHandledAfterIt) {
    start_sim();
    sim_cmd({{"cmd", "channel"}, {"channel_id", "200"}, {"name", "Alpha"}, {"select", true},
             {"members", {member("1", "bob", "Bob")}}});
    sim_cmd({{"cmd", "channel"}, {"channel_id", "201"}, {"name", "Bravo"}, {"members", {member("2", "alice", "Alice")}}});
    sim_cmd({{"cmd", "channel"}, {"channel_id", "202"}, {"name", "Charlie"}, {"members", {member("3", "carol", "Carol")}}});
    sim_cmd({{"cmd", "channel"}, {"channel_id", "203"}, {"name", "Delta"}, {"members", json::array()}});
    configure(built_in());
    start_task();
    send(discord::rpc::RpcControl::Connect);
    auto in_channel = [](const std::string& name, std::size_t users) {
        return [=](const nlohmann::ordered_json& j) {
            return j["channel"].is_object() && j["channel"]["name"] == name && j["users"].size() == users;
        };
    };
    ASSERT_TRUE(host.wait_overlay(in_channel("Alpha", 2)));
    sim->take_events([](const json&) { return true; });

    // Alpha to Bravo, and on to Charlie while Parlo waits for its first
    // UNSUBSCRIBE reply: the channel Discord named last wins. What Alpha
    // still sends meanwhile stays Alpha's.
    sim_cmd({{"cmd", "rule"}, {"match", "UNSUBSCRIBE"}, {"action", "delay"}, {"delay_ms", 400}, {"times", 1}});
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", "201"}});
    ASSERT_TRUE(sim->wait_command("UNSUBSCRIBE"));
    EXPECT_FALSE(sim_cmd({{"cmd", "update"}, {"channel_id", "200"}, {"user_id", "1"}, {"self_mute", true}})["delivered"].empty());
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", "202"}});
    auto in_charlie = host.wait_overlay(in_channel("Charlie", 2));
    ASSERT_TRUE(in_charlie);
    EXPECT_EQ(names(*in_charlie), (std::vector<std::string>{"Carol", "Sim User"}));
    ASSERT_TRUE(sim->wait_subscribed("SPEAKING_STOP:202"));
    json subscriptions;
    const json status = sim_cmd({{"cmd", "status"}});
    for (const auto& c : status["connections"])
        if (c.value("open", false)) subscriptions = c["subscriptions"];
    EXPECT_THAT(subscriptions.get<std::vector<std::string>>(),
                ::testing::UnorderedElementsAre("VOICE_CHANNEL_SELECT", "VOICE_STATE_CREATE:202", "VOICE_STATE_UPDATE:202",
                                                "VOICE_STATE_DELETE:202", "SPEAKING_START:202", "SPEAKING_STOP:202"));
    EXPECT_EQ(history(), (std::vector<std::string>{"channel Joined Alpha", "channel Switched to Bravo",
                                                   "channel Switched to Charlie"}));

    // A member who joins right after the SUBSCRIBE for joins was answered,
    // while the next SUBSCRIBE waits for its reply.
    sim_cmd({{"cmd", "rule"}, {"match", "SUBSCRIBE"}, {"evt", "VOICE_STATE_UPDATE"}, {"action", "delay"},
             {"delay_ms", 600}, {"times", 1}});
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", "203"}});
    ASSERT_TRUE(sim->wait_subscribed("VOICE_STATE_CREATE:203"));
    sim->take_events([](const json&) { return true; });
    EXPECT_FALSE(sim_cmd({{"cmd", "join"}, {"channel_id", "203"}, {"member", member("4", "dan", "Dan")}})["delivered"].empty());
    auto with_dan = host.wait_overlay(in_channel("Delta", 2));
    ASSERT_TRUE(with_dan);
    EXPECT_EQ(names(*with_dan), (std::vector<std::string>{"Dan", "Sim User"}));
    // The join was pushed while Parlo still waited: its next SUBSCRIBE came after.
    bool waited = false;
    for (const auto& e : sim->events()) {
        if (e.value("type", "") == "recv" && e["payload"].is_object() && e["payload"].value("cmd", "") == "SUBSCRIBE") {
            waited = e["payload"].value("evt", "") == "VOICE_STATE_DELETE";
            break;
        }
    }
    EXPECT_TRUE(waited) << "the join came too late to show the fault";
    EXPECT_EQ(history().back(), "join Dan");
}

// A stale or broken socket that takes the connection and closes it before
// READY does not keep Parlo from the Discord client on a later socket.
TEST_F(RpcTaskTest, ASocketThatClosesBeforeReadyIsPassedOverForTheNext) {
    testing::TempFolder folder;
    boost::asio::io_context io;
    boost::asio::local::stream_protocol::acceptor broken(
        io, boost::asio::local::stream_protocol::endpoint(folder.folder() + "discord-ipc-0"));
    broken.non_blocking(true);
    std::atomic<bool> stop = false;
    std::atomic<int> refused = 0;
    std::thread closer([&] {
        while (!stop) {
            boost::system::error_code ec;
            auto s = broken.accept(ec);
            if (!ec) {
                ++refused;
                continue;  // closed at once
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    testing::DiscordSimOptions o;
    o.https_port = 0;
    o.ipc_dir = folder.path().string();
    o.ipc_index = 9;
    sim.emplace(o);
    configure(built_in(false));
    start_task(folder.path().string());
    send(discord::rpc::RpcControl::Connect);
    const bool signed_in_on_nine = host.wait_overlay(loaded).has_value();
    stop = true;
    closer.join();
    ASSERT_TRUE(signed_in_on_nine);
    EXPECT_GE(refused.load(), 1);
    // The status names no socket; the log says which one was passed over:
    // after it closed before READY, or, when its close came first, at the
    // handshake or at the check of its listener.
    const auto trail = host.status_trail();
    EXPECT_NE(std::find(trail.begin(), trail.end(), "connecting|Connected via Discord IPC. Signing in…"), trail.end());
    const auto lines = taken_logs();
    const auto passed_over = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("discord-ipc-0") != std::string::npos &&
               (l.find("failed before READY, trying the next") != std::string::npos ||
                l.find("IPC handshake write to ") != std::string::npos || l.find(" not usable: ") != std::string::npos);
    });
    EXPECT_NE(passed_over, lines.end()) << ::testing::PrintToString(lines);
}

// A peer that stops reading cannot hold a session: Disconnect ends it at
// once, even while a PONG waits to be written.
TEST_F(RpcTaskTest, DisconnectEndsASessionWithinASecondWhateverThePeerDoes) {
    testing::TempFolder folder;
    testing::IpcPeer peer(folder.folder() + "discord-ipc-0");
    configure(built_in(false));
    timings.ready = 10000ms;
    start_task(folder.path().string());
    send(discord::rpc::RpcControl::Connect);
    peer.accept();
    (void)peer.read_frame();  // the handshake
    // A PING too large for the socket's buffers, and no more reading.
    peer.write_frame(3, std::string(8u << 20, 'p'));
    ASSERT_TRUE(host.wait_status("connecting", std::string("Connected via")));
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    send(discord::rpc::RpcControl::Disconnect);
    EXPECT_TRUE(host.wait_status("idle", std::string("Disconnected."), 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

// Discord closes the links of a program that connects too often: automatic
// attempts then wait, twice as long each time, while the user's own Connect
// goes at once; a session that signs in starts the waits over.
TEST_F(RpcTaskTest, AfterDiscordAsksToSlowDownAutomaticAttemptsWait) {
    start_sim({"--ready=close", R"(--ready_close={"code":4002,"message":"Rate limited"})"});
    configure(built_in(false));
    timings.rate_limited = {1000ms, 2000ms};
    start_task();
    // The simulator reports a handshake on its own stream, which may come a
    // moment after the status it led to: wait for the count expected, then
    // a little longer for one too many.
    auto handshakes = [&](std::size_t expected) {
        auto take = [&] {
            return sim->take_events([](const json& e) { return e.value("type", "") == "handshake"; }).size();
        };
        std::size_t got = take();
        for (const auto until = std::chrono::steady_clock::now() + 3s;
             got < expected && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(10ms);
            got += take();
        }
        std::this_thread::sleep_for(100ms);
        return got + take();
    };
    const std::string slow = "Discord rate-limited the RPC connection. Wait a moment and try again. Parlo waits ";
    auto slowed = [&](const std::string& wait) {
        auto state = host.wait_status("waiting-discord");
        return state ? (*state)["message"].get<std::string>() == slow + wait + " before it tries again by itself."
                     : false;
    };

    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(slowed("1 second"));
    send(discord::rpc::RpcControl::AutoConnect);  // the watcher, too soon
    EXPECT_FALSE(host.wait_status("connecting", {}, 300ms));
    send(discord::rpc::RpcControl::Connect);  // the user
    ASSERT_TRUE(slowed("2 seconds"));
    EXPECT_EQ(handshakes(2), 2u);

    std::this_thread::sleep_for(2100ms);
    send(discord::rpc::RpcControl::AutoConnect);
    ASSERT_TRUE(slowed("2 seconds")) << "the longest wait";
    EXPECT_EQ(handshakes(1), 1u);

    // Signed in, then the link lost: the next automatic attempt goes at
    // once, and a new request to slow down waits the first time again.
    sim_cmd({{"cmd", "set"}, {"ready", "send"}});
    send(discord::rpc::RpcControl::Connect);
    ASSERT_TRUE(host.wait_overlay(loaded));
    sim_cmd({{"cmd", "set"}, {"ready", "close"}});
    sim_cmd({{"cmd", "drop"}});
    ASSERT_TRUE(host.wait_status("waiting-discord", std::string("Lost the connection to Discord.")));
    send(discord::rpc::RpcControl::AutoConnect);
    ASSERT_TRUE(slowed("1 second"));
}

// No settings, simulator or session are needed here. The task must answer a Disconnect even with
// nothing to end, so that a page showing an older state is brought up to date.
TEST_F(RpcTaskTest, DisconnectWhileIdleStillReportsIt) {
    start_task();
    send(discord::rpc::RpcControl::Disconnect);
    // The status, then the emptied roster.
    for (int i = 0; i < 2; ++i) {
        // Accepts any publication, so a stray status before or between the two expected ones would
        // fail the exact comparison.
        auto state = host.wait_overlay([](const nlohmann::ordered_json&) { return true; });
        ASSERT_TRUE(state);
        EXPECT_EQ(state->dump(), R"({"status":"idle","message":"Disconnected.","channel":null,"users":[],"me_id":null})");
    }
}

}  // namespace
}  // namespace parlo::discord::session
