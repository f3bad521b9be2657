// A signed-in session's side of the link, fed by a hostile Discord: one JSON
// message per input line, read through the RPC layer as a session reads them.
// The session first signs in (AUTHENTICATE), loads the selected channel, then
// serves events until the lines run out; every command waits for the next
// lines, so replies, errors and events interleave as Discord may send them.
// A reply whose "nonce" is "$" carries the nonce of the last command sent.
//
// Checked: after every message that changed the overlay state, the members
// stored (copied member by member between sortings) are the tracked members
// in display order, as a publish from scratch would store them; the access
// token never reaches the log.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discord/auth/sign_in.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/overlay/status.hpp"
#include "discord/rpc/rpc.hpp"
#include "discord/voice/voice.hpp"
#include "storage/json_file.hpp"
#include "fuzz_input.hpp"
#include "logging/log.hpp"

namespace {

namespace asio = boost::asio;
using nlohmann::json;
using parlo::fuzz::require;
namespace discord = parlo::discord;
using parlo::discord::link::Deadline;
using parlo::discord::link::Received;

constexpr std::string_view access_token = "fuzz-access-token-7Qx2";

// Discord's side: each read takes the next line; the lines running out is a
// read that times out.
class ScriptedLink final : public parlo::discord::link::Link {
public:
    explicit ScriptedLink(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

    asio::awaitable<parlo::base::Status> send(const json& value) override {
        if (value.is_object())
            if (auto it = value.find("nonce"); it != value.end() && it->is_string()) last_nonce_ = it->get<std::string>();
        co_return parlo::base::Status{};
    }

    asio::awaitable<parlo::base::Result<discord::link::Received>> read(discord::link::Deadline) override {
        if (next_ >= lines_.size()) co_return discord::link::Received::timed_out();
        std::string_view line = lines_[next_++];
        auto parsed = parlo::storage::parse_json(line);
        if (!parsed) co_return parlo::base::fail(std::move(parsed.error()).context("parsing Discord IPC JSON"));
        json value = std::move(*parsed);
        if (value.is_object())
            if (auto it = value.find("nonce"); it != value.end() && *it == "$") *it = last_nonce_;
        co_return discord::link::Received::message(std::move(value));
    }

    std::string describe() const override { return "Discord IPC (fuzz)"; }
    std::string_view kind_name() const override { return "ipc"; }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
    std::string last_nonce_;
};

class ScriptedSession final : public discord::rpc::CommandPort {
public:
    explicit ScriptedSession(std::vector<std::string_view> lines) : transport(std::make_unique<ScriptedLink>(std::move(lines))) {}

    asio::awaitable<parlo::base::Result<json>> command(json payload, std::chrono::milliseconds deadline) override {
        co_return co_await send_command(transport, pending, std::move(payload), deadline);
    }

    parlo::discord::link::Transport transport;
    discord::rpc::PendingReplies pending;
};

// The program's side: state in plain members; of the broadcasts only the
// last overlay-state text is kept.
class Host final : public discord::overlay::SessionHost {
public:
    const parlo::base::ConfigDir& config_dir() const override { return dir; }
    parlo::storage::Settings settings_snapshot() const override { return {}; }
    parlo::base::Guarded<discord::overlay::OverlayState>& overlay() override { return overlay_state; }
    parlo::base::Guarded<std::optional<discord::rpc::VolumeSender>>& volume_sender() override { return volumes; }
    parlo::storage::JoinHistoryStore& join_history() override { return history; }
    void show_overlay() override { visible = true; }
    void hide_overlay() override { visible = false; }
    void voice_channel_changed(bool) override {}
    void broadcast(std::string_view, const nlohmann::ordered_json&) override {}
    void overlay_changed() override { changed = true; }
    bool launched_at_login() const override { return false; }
    bool is_discord_running() const override { return true; }

    parlo::base::ConfigDir dir = std::unexpected(parlo::base::Error("no configuration folder"));
    parlo::base::Guarded<discord::overlay::OverlayState> overlay_state;
    parlo::base::Guarded<std::optional<discord::rpc::VolumeSender>> volumes;
    parlo::storage::JoinHistoryStore history;
    bool visible = false;
    bool changed = false;  // a notice came since the last check
};

// The members stored are the tracked ones in display order.
void check_published(Host& host, const discord::voice::VoiceTracking& voice) {
    if (!std::exchange(host.changed, false)) return;
    const discord::overlay::OverlayState state = host.overlay_state.snapshot();
    const auto order = discord::voice::display_order(voice.members);
    require(state.users.size() == order.size(), "the overlay state lists other members than the tracking");
    for (std::size_t i = 0; i < order.size(); ++i)
        require(state.users[i] == *order[i], "a member in the overlay state differs from the tracked one");
}

asio::awaitable<void> run(Host& host, ScriptedSession& link) {
    const discord::auth::TokenEndpoints endpoints;
    const std::chrono::milliseconds deadline{1000};
    discord::auth::SignInContext sign_in_ctx{host, link, endpoints, deadline, deadline};
    discord::voice::VoiceTracking voice;
    std::size_t notices = 0;  // join-history notices; the history file has its own program
    discord::voice::VoiceContext ctx{host, link, voice, [&notices](parlo::storage::JoinEvent) { ++notices; }, deadline};

    auto user = co_await discord::auth::authenticate(sign_in_ctx, std::string(access_token));
    if (user) voice.me_id = user->id;
    set_status(host, discord::overlay::OverlayStatus::Connected, std::string("Signed in."));
    check_published(host, voice);
    co_await first_load(ctx);
    check_published(host, voice);

    for (;;) {
        auto got = co_await parlo::discord::link::next_message(link.transport);
        if (!got || got->kind == discord::link::Received::Kind::timed_out) break;
        if (!got->is_message()) continue;
        const json& message = got->value;
        const std::optional<std::string> answered = route_reply(link.pending, message);
        if (discord::rpc::is_error_event(message)) {
            if (!discord::rpc::is_reply(message) && discord::rpc::parse_rpc_error(message).rejects_token()) break;
            continue;
        }
        static const json no_data;
        if (answered) {
            auto reply_data = message.find("data");
            co_await handle_command_reply(ctx, *answered, reply_data != message.end() ? *reply_data : no_data);
        } else if (!discord::rpc::is_reply(message)) {
            co_await handle_voice_message(ctx, message);
        }
        check_published(host, voice);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    parlo::logging::set_observer([](parlo::logging::Level, std::string_view, std::string_view message) {
        require(message.find(access_token) == std::string_view::npos, "the access token reached the log");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Host host;
    ScriptedSession link(parlo::fuzz::lines(parlo::fuzz::as_text(data, size)));
    asio::io_context io;
    std::exception_ptr failure;
    asio::co_spawn(io, run(host, link), [&](std::exception_ptr e) { failure = e; });
    io.run();
    if (failure) std::rethrow_exception(failure);
    return 0;
}
