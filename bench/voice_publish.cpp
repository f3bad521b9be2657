// One speaking event through the voice tracking: the member's mark, the
// overlay state brought up to date (that one member copied into it) and the
// notice to the host, which reads the state itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "discord/overlay/session_host.hpp"
#include "discord/voice/voice.hpp"

namespace {

using nlohmann::json;

// Stands in for the program around the voice tracking: it hands out references to its own fields,
// ignores the window calls and counts each overlay_changed in notices.
class NoticedHost : public parlo::discord::overlay::SessionHost {
public:
    const parlo::base::ConfigDir& config_dir() const override { return dir; }
    parlo::storage::Settings settings_snapshot() const override { return {}; }
    parlo::base::Guarded<parlo::discord::overlay::OverlayState>& overlay() override { return overlay_state; }
    parlo::base::Guarded<std::optional<parlo::discord::rpc::VolumeSender>>& volume_sender() override { return volumes; }
    parlo::storage::JoinHistoryStore& join_history() override { return history; }
    void show_overlay() override {}
    void hide_overlay() override {}
    void voice_channel_changed(bool) override {}
    void broadcast(std::string_view, const nlohmann::ordered_json&) override {}
    void overlay_changed() override { ++notices; }
    bool launched_at_login() const override { return false; }
    bool is_discord_running() const override { return true; }
    std::int64_t notices = 0;
    // Holds the error side of the expected, so whoever asks for the folder gets this error and no
    // path.
    parlo::base::ConfigDir dir = std::unexpected(parlo::base::Error("no configuration folder"));
    parlo::base::Guarded<parlo::discord::overlay::OverlayState> overlay_state;
    parlo::base::Guarded<std::optional<parlo::discord::rpc::VolumeSender>> volumes;
    parlo::storage::JoinHistoryStore history;
};

class NoCommands : public parlo::discord::rpc::CommandPort {
public:
    // Fails at once without suspending, whatever the payload or deadline, so no event's time
    // includes waiting for a reply.
    boost::asio::awaitable<parlo::base::Result<json>> command(json, std::chrono::milliseconds) override {
        co_return parlo::base::fail("not connected");
    }
};

// The member loop picks from this list with i % 10, so a change in its length must change that
// divisor too: a shorter list would be read past its end.
const char* const names[] = {"Ava", "bear", "Chloé", "devi", "Echo Bot", "Stefan", "ÉMILE", "zed", "Oskar", "İlkay"};

void SpeakingEvent(benchmark::State& state) {
    const auto members = static_cast<int>(state.range(0));
    NoticedHost host;
    host.overlay().lock()->status = parlo::discord::overlay::OverlayStatus::Connected;
    NoCommands commands;
    parlo::discord::voice::VoiceTracking voice;
    // Equals the id of member 0 built below, so the signed-in user is one of the members.
    voice.me_id = "100000000000000000";
    voice.channel = parlo::discord::overlay::OverlayChannel{"200", "Squad voice"};
    const json shape = json::parse(R"({"nick":"","mute":false,"volume":100,"voice_state":{"mute":false,"deaf":false,
            "self_mute":false,"self_deaf":false},"user":{"username":"member","discriminator":"0",
            "avatar":"a1b2c3d4e5f60718293a4b5c6d7e8f90","bot":false}})");
    // For i = 17 the id is "100000000000000017" and the name "zed 17"; the number keeps names
    // distinct when the list repeats.
    for (int i = 0; i < members; ++i) {
        json vs = shape;
        std::string id = std::to_string(100000000000000000LL + i);
        vs["user"]["id"] = id;
        vs["user"]["global_name"] = std::string(names[i % 10]) + " " + std::to_string(i);
        auto member = parlo::discord::voice::parse_voice_state(vs);
        voice.members.emplace(id, *member);
    }
    parlo::discord::voice::VoiceContext ctx{host, commands, voice, {}};
    // The events as the link hands them over: each member (of the first
    // thousand) starts, then stops.
    std::vector<json> events;
    // Five members give 10 events and 100,000 give 2,000. Each start is followed by its stop, so a
    // full pass leaves everyone silent and the next pass changes marks again. Building them here
    // keeps that work out of the timing.
    for (int i = 0; i < std::min(members, 1000); ++i) {
        for (const char* evt : {"SPEAKING_START", "SPEAKING_STOP"}) {
            events.push_back({{"cmd", "DISPATCH"},
                              {"evt", evt},
                              {"data", {{"user_id", std::to_string(100000000000000000LL + i)}, {"channel_id", "200"}}},
                              {"nonce", nullptr}});
        }
    }
    boost::asio::io_context io;
    std::size_t next = 0;
    for (auto _ : state) {
        const json& event = events[next++ % events.size()];
        boost::asio::co_spawn(io, parlo::discord::voice::handle_voice_message(ctx, event), boost::asio::detached);
        // Runs the spawned coroutine until no work is left, which leaves the context stopped.
        // Without the restart below, the next run would return at once with its event unhandled.
        io.run();
        io.restart();
    }
    // A total over the whole run, not a rate: compare it with the iteration count.
    state.counters["notices"] = static_cast<double>(host.notices);
}

}  // namespace

BENCHMARK(SpeakingEvent)->Arg(5)->Arg(25)->Arg(99)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
