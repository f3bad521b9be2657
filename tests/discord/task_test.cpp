// The RPC task driven through its control channel against the Discord
// simulator: a real socket, real HTTPS, real files in a temporary folder.
#include "discord/task.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/ids_and_time.hpp"
#include "fakes.hpp"
#include "lib/app_state.hpp"
#include "logging/log.hpp"
#include "settings_store/settings_store.hpp"
#include "support/discord_sim.hpp"
#include "temp_dir.hpp"

namespace parlo::discord {
namespace {

using nlohmann::json;
using settings_store::Settings;
using settings_store::TokenSet;
using namespace std::chrono_literals;

const std::string me = "100000000000000001";
const std::string approve = "Waiting for you to approve in Discord…";
const std::string signed_in = "Signed in as Sim User. Join a voice channel to see the list.";

class RpcTaskTest : public ::testing::Test {
protected:
    RpcTaskTest() {
        app.config_dir = dir.path();
        logging::set_observer([this](logging::Level level, std::string_view target, std::string_view message) {
            if (target != "parlo_lib::discord") return;
            std::lock_guard lock(log_mu);
            logs.push_back(std::string(level == logging::Level::Warn ? "W " : "I ") + std::string(message));
        });
    }

    ~RpcTaskTest() override {
        app.control_sender.replace(std::nullopt);  // the task ends with its last sender
        pool.join();
        logging::set_observer({});
    }

    void start_sim(std::vector<std::string> args = {}) {
        test::DiscordSimOptions o;
        o.https_port = 0;
        o.args = std::move(args);
        sim.emplace(o);
    }

    void configure(Settings s) {
        ASSERT_TRUE(settings_store::save_settings(app.config_dir, s));
        app.settings.replace(s);
    }

    void start_task() {
        RpcTaskOptions options;
        std::string folder = sim ? sim->ipc_dir() : empty_ipc.path().string();
        options.connect.ipc_folders = {folder + "/"};
        options.connect.ws_first_port = 1;  // nothing listens there
        options.connect.ws_port_count = 1;
        options.connect.ws_port_time_limit = 200ms;
        if (sim) options.tokens = {"localhost:" + std::to_string(sim->https_port()),
                                   "localhost:" + std::to_string(sim->https_port()), {sim->ca_file()}};
        options.timings = timings;
        start_rpc_task(pool.get_executor(), app, shell, options);
    }

    void send(RpcControl c) { ASSERT_TRUE(app.control_sender.snapshot()->send(c)); }

    json sim_cmd(json c) { return sim->command(std::move(c)); }

    // Names of the listed members, "*" after a speaking one.
    static std::vector<std::string> names(const nlohmann::ordered_json& state) {
        std::vector<std::string> out;
        for (const auto& u : state["users"])
            out.push_back(u["display_name"].get<std::string>() + (u["speaking"].get<bool>() ? "*" : ""));
        return out;
    }

    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : app.join_history.entries())
            out.push_back(std::string(join_history::kind_name(e.kind)) + " " + e.display_name);
        return out;
    }

    std::vector<std::string> taken_logs() {
        std::lock_guard lock(log_mu);
        return std::exchange(logs, {});
    }

    std::optional<std::string> stored_access_token() {
        auto t = settings_store::load_token(app.config_dir);
        return t ? std::optional(t->access_token) : std::nullopt;
    }

    // The client's commands the simulator saw, in order ("AUTHORIZE", ...).
    std::vector<std::string> client_commands() {
        std::vector<std::string> out;
        for (const auto& e : sim->take_events([](const json& e) { return e.value("type", "") == "recv"; })) {
            const json& p = e["payload"];
            if (p.is_object() && p.contains("cmd")) out.push_back(p["cmd"].get<std::string>());
        }
        return out;
    }

    test::TempDir dir;
    test::TempDir empty_ipc;
    AppState app;
    test::FakeShell shell;
    std::optional<test::DiscordSim> sim;
    SessionTimings timings{2000ms, 300ms, 10000ms, 3000ms};
    boost::asio::thread_pool pool{2};
    std::mutex log_mu;
    std::vector<std::string> logs;
};

Settings built_in(bool history = true) {
    Settings s;
    s.join_history_enabled = history;
    return s;
}

json member(const std::string& id, const std::string& username, const std::string& global_name) {
    return json{{"id", id}, {"username", username}, {"global_name", global_name}};
}

// First connection with approval, then everything a voice channel does.
TEST_F(RpcTaskTest, MainStoryFromApprovalToLeavingVoice) {
    start_sim();
    sim_cmd({{"cmd", "channel"}, {"channel_id", "200"}, {"name", "General"}, {"select", true},
             {"members", {member("1", "bob", "Bob"), member("2", "alice", "alice")}}});
    configure(built_in());
    start_task();
    send(RpcControl::Connect);

    auto first = shell.wait_overlay([](const nlohmann::ordered_json& j) { return j["status"] == "connected" && !j["channel"].is_null(); });
    ASSERT_TRUE(first);
    const std::string ipc = "Discord IPC (" + sim->ipc_path() + ")";
    EXPECT_EQ(shell.status_trail(),
              (std::vector<std::string>{"connecting|Looking for the Discord desktop app…",
                                        "connecting|Connected via " + ipc + ". Signing in…", "authorizing|" + approve,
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
    EXPECT_EQ(shell.window_calls(), (std::vector<std::string>{"show", "show"}));
    EXPECT_EQ(history(), (std::vector<std::string>{"channel Joined General"}));
    EXPECT_TRUE(app.volume_sender.snapshot().has_value());

    // Speaking.
    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}});
    auto speaking = shell.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"alice", "Bob*", "Sim User"}; });
    ASSERT_TRUE(speaking);
    EXPECT_EQ((*speaking)["message"], nullptr);
    sim_cmd({{"cmd", "speak"}, {"user_id", "1"}, {"speaking", false}});
    ASSERT_TRUE(shell.wait_overlay([](const nlohmann::ordered_json& j) { return names(j) == std::vector<std::string>{"alice", "Bob", "Sim User"}; }));

    // Join and leave.
    sim_cmd({{"cmd", "join"}, {"member", member("3", "carol", "Carol")}});
    ASSERT_TRUE(shell.wait_overlay([](const nlohmann::ordered_json& j) { return names(j).size() == 4; }));
    sim_cmd({{"cmd", "leave"}, {"user_id", "2"}});
    auto after_leave = shell.wait_overlay([](const nlohmann::ordered_json& j) { return names(j).size() == 3; });
    ASSERT_TRUE(after_leave);
    EXPECT_EQ(names(*after_leave), (std::vector<std::string>{"Bob", "Carol", "Sim User"}));
    EXPECT_EQ(history(), (std::vector<std::string>{"channel Joined General", "join Carol", "leave alice"}));
    auto broadcast = shell.payloads("join-history-updated");
    ASSERT_FALSE(broadcast.empty());
    EXPECT_EQ(json::parse(broadcast.back()).size(), 3u);

    // Switching channels.
    sim_cmd({{"cmd", "channel"}, {"channel_id", "300"}, {"name", "Raid"}, {"members", {member("5", "eve", "Eve")}}});
    sim->take_events([](const json&) { return true; });
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", "300"}});
    auto switched = shell.wait_overlay([](const nlohmann::ordered_json& j) { return j["channel"].is_object() && j["channel"]["id"] == "300"; });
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
    auto [reply_tx, reply_rx] = make_channel<ReplyOutcome>();
    ASSERT_TRUE(app.volume_sender.snapshot()->send(VolumeRequest{"5", 55, reply_tx}));
    reply_tx = {};
    std::promise<ReplyOutcome> replied;
    auto reply_future = replied.get_future();
    boost::asio::co_spawn(
        pool, [&, rx = std::move(reply_rx)]() mutable -> boost::asio::awaitable<void> {
            auto v = co_await rx.receive(boost::asio::use_awaitable);
            replied.set_value(v ? *v : std::unexpected(std::string("dropped")));
        },
        boost::asio::detached);
    ASSERT_EQ(reply_future.wait_for(10s), std::future_status::ready);
    auto reply = reply_future.get();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["volume"], 55);
    auto louder = shell.wait_overlay([](const nlohmann::ordered_json& j) { return j["users"][0]["volume"] == 55; });
    ASSERT_TRUE(louder);

    // Leaving voice.
    sim_cmd({{"cmd", "select_channel"}, {"channel_id", nullptr}});
    // Published at once, and again after asking Discord for the channel.
    for (int i = 0; i < 2; ++i) {
        auto left = shell.wait_overlay([](const nlohmann::ordered_json& j) { return j["channel"].is_null() && j["users"].empty(); });
        ASSERT_TRUE(left);
        EXPECT_EQ((*left)["message"], "You're not in a voice channel.");
    }
    EXPECT_EQ(history().back(), "channel Left voice");

    // Disconnect: idle, nothing listed, no user, no volume channel.
    send(RpcControl::Disconnect);
    auto idle = shell.wait_status("idle");
    ASSERT_TRUE(idle);
    auto cleared = shell.wait_overlay([](const nlohmann::ordered_json& j) { return j["me_id"].is_null(); });
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->dump(), R"({"status":"idle","message":"Disconnected.","channel":null,"users":[],"me_id":null})");
    EXPECT_FALSE(app.volume_sender.snapshot().has_value());
    EXPECT_TRUE(sim->wait_event("disconnected"));
}

}  // namespace
}  // namespace parlo::discord
