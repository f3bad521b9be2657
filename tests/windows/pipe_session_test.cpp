// A whole session over a named pipe: a pipe peer answers as the Discord
// client does (READY, AUTHENTICATE, the selected channel, subscriptions,
// speaking events) and the overlay shows the channel and who speaks. And what
// happens to the stored token when AUTHENTICATE does not succeed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/temp_folder.hpp"
#include "discord/fakes.hpp"
#include "discord/session/session.hpp"
#include "storage/settings_store.hpp"
#include "support/loop_and_log.hpp"
#include "windows/pipe_peer.hpp"

namespace parlo::discord::session {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using parlo::testing::fresh_pipe_prefix;
using parlo::testing::Loop;
using parlo::testing::PipePeer;
using parlo::testing::TempFolder;

const std::string me = "100000000000000001";

json voice_state(const std::string& id, const std::string& username, const std::string& global_name) {
    return {{"nick", ""},
            {"mute", false},
            {"volume", 100},
            {"user", {{"id", id}, {"username", username}, {"global_name", global_name}, {"avatar", nullptr}}},
            {"voice_state", {{"self_mute", false}, {"self_deaf", false}, {"mute", false}, {"deaf", false}}}};
}

// How the peer answers AUTHENTICATE.
enum class AuthAnswer { user, pipe_dropped, invalid_token };

// The Discord client's side of one connection, run on its own thread: every
// command is answered in order, and the commands ("cmd evt") are recorded.
// After the last channel subscription it says Bob starts and stops speaking.
// It ends when the client goes, or on AUTHORIZE (no one approves here).
class DiscordPeer {
public:
    DiscordPeer(const std::string& prefix, AuthAnswer auth) : peer_(prefix + "discord-ipc-0") {
        thread_ = std::thread([this, auth] { serve(auth); });
    }
    ~DiscordPeer() { stop(); }

    // Closes the pipe and returns the commands the client sent.
    std::vector<std::string> stop() {
        peer_.close();
        if (thread_.joinable()) thread_.join();
        return commands_;
    }

private:
    void reply(json message) { peer_.write_frame(discord::link::IpcOpcode::frame, message.dump()); }

    void serve(AuthAnswer auth) {
        try {
            peer_.accept();
            peer_.read_frame();  // the handshake
            reply({{"cmd", "DISPATCH"}, {"evt", "READY"}, {"nonce", nullptr},
                   {"data", {{"v", 1}, {"config", {{"api_endpoint", "//discord.com/api"}}}}}});
            int channel_subscriptions = 0;
            for (;;) {
                const json m = json::parse(peer_.read_frame().payload);
                const std::string cmd = m.value("cmd", "");
                commands_.push_back(cmd + " " + m.value("evt", ""));
                const json nonce = m.value("nonce", json());
                if (cmd == "AUTHENTICATE") {
                    if (auth == AuthAnswer::pipe_dropped) return peer_.close();
                    if (auth == AuthAnswer::invalid_token) {
                        reply({{"cmd", cmd}, {"evt", "ERROR"}, {"nonce", nonce},
                               {"data", {{"code", 4009}, {"message", "Invalid OAuth2 access token"}}}});
                        continue;
                    }
                    reply({{"cmd", cmd}, {"evt", nullptr}, {"nonce", nonce},
                           {"data", {{"user", {{"id", me}, {"username", "me"}, {"global_name", "Me"}}},
                                     {"scopes", {"rpc", "rpc.voice.read"}}}}});
                } else if (cmd == "AUTHORIZE") {
                    return peer_.close();
                } else if (cmd == "GET_SELECTED_VOICE_CHANNEL") {
                    reply({{"cmd", cmd}, {"evt", nullptr}, {"nonce", nonce},
                           {"data", {{"id", "200"}, {"name", "General"}, {"type", 2},
                                     {"voice_states", {voice_state(me, "me", "Me"), voice_state("1", "bob", "Bob")}}}}});
                } else {
                    reply({{"cmd", cmd}, {"evt", nullptr}, {"nonce", nonce}, {"data", {{"evt", m.value("evt", "")}}}});
                    if (cmd == "SUBSCRIBE" && m.contains("args") && m["args"].contains("channel_id") &&
                        ++channel_subscriptions == 5) {
                        for (const char* evt : {"SPEAKING_START", "SPEAKING_STOP"})
                            reply({{"cmd", "DISPATCH"}, {"evt", evt}, {"nonce", nullptr},
                                   {"data", {{"channel_id", "200"}, {"user_id", "1"}}}});
                    }
                }
            }
        } catch (const std::exception&) {
            // the client closed the pipe
        }
    }

    PipePeer peer_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

class PipeSessionStory : public ::testing::Test {
protected:
    PipeSessionStory() {
        host.dir = dir.path();
        storage::Settings settings;
        settings.client_id = "1234567890123456789";
        settings.client_secret = "secret";
        EXPECT_TRUE(storage::save_settings(host.dir, settings));
        host.settings.replace(settings);
        EXPECT_TRUE(storage::save_token(host.dir, {"stored-access", "", 0}));
        options.connect.ipc_folders = {prefix};
        options.connect.ws_port_count = 0;
    }

    std::future<std::optional<SessionOutcome>> start() { return loop.start(run_session(host, options, false)); }

    // Names of the listed members, "*" after a speaking one.
    static std::vector<std::string> names(const nlohmann::ordered_json& state) {
        std::vector<std::string> out;
        for (const auto& u : state["users"])
            out.push_back(u["display_name"].get<std::string>() + (u["speaking"].get<bool>() ? "*" : ""));
        return out;
    }

    const std::string prefix = fresh_pipe_prefix();
    TempFolder dir;
    testing::FakeHost host;
    RpcTaskOptions options;
    Loop loop;
};

TEST_F(PipeSessionStory, AStoredTokenSignsInAndTheChannelShowsWhoSpeaks) {
    DiscordPeer discord(prefix, AuthAnswer::user);
    auto session = start();

    auto listed = host.wait_overlay([](const nlohmann::ordered_json& j) { return !j["channel"].is_null(); });
    ASSERT_TRUE(listed) << ::testing::PrintToString(host.status_trail());
    EXPECT_EQ(listed->at("status"), "connected");
    EXPECT_EQ(listed->at("channel").dump(), R"({"id":"200","name":"General"})");
    EXPECT_EQ(names(*listed), (std::vector<std::string>{"Bob", "Me"}));
    auto speaking = host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j)[0] == "Bob*"; });
    ASSERT_TRUE(speaking);
    auto quiet = host.wait_overlay([](const nlohmann::ordered_json& j) { return names(j)[0] == "Bob"; });
    ASSERT_TRUE(quiet);

    const auto commands = discord.stop();
    ASSERT_EQ(session.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE((*session.get()).result) << "a dropped pipe ends the session with an error";
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "AUTHENTICATE ", "SUBSCRIBE VOICE_CHANNEL_SELECT", "GET_SELECTED_VOICE_CHANNEL ",
                            "SUBSCRIBE VOICE_STATE_CREATE", "SUBSCRIBE VOICE_STATE_UPDATE",
                            "SUBSCRIBE VOICE_STATE_DELETE", "SUBSCRIBE SPEAKING_START", "SUBSCRIBE SPEAKING_STOP"}));
    EXPECT_TRUE(storage::load_token(host.dir).has_value());
}

// Only Discord saying the token is invalid forgets it; a pipe that breaks
// while AUTHENTICATE waits for its answer says nothing about the token.
TEST_F(PipeSessionStory, TheStoredTokenIsDeletedOnlyWhenDiscordRejectsIt) {
    struct Case {
        AuthAnswer answer;
        bool token_kept;
    };
    for (const Case& c : {Case{AuthAnswer::pipe_dropped, true}, Case{AuthAnswer::invalid_token, false}}) {
        ASSERT_TRUE(storage::save_token(host.dir, {"stored-access", "", 0}));
        DiscordPeer discord(prefix, c.answer);
        auto session = start();
        ASSERT_EQ(session.wait_for(30s), std::future_status::ready) << int(c.answer);
        const auto commands = discord.stop();
        EXPECT_FALSE((*session.get()).result) << int(c.answer);
        EXPECT_EQ(commands.at(0), "AUTHENTICATE ") << int(c.answer);
        EXPECT_EQ(storage::load_token(host.dir).has_value(), c.token_kept) << int(c.answer);
    }
}

}  // namespace
}  // namespace parlo::discord::session
