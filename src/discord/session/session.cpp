/*
 * Runs one signed-in connection to Discord from finding the link to its end. run_session connects
 * and builds a Session, which waits for READY, signs in, loads the voice state and then loops over
 * incoming messages and queued volume requests. Commands and the loop share one transport and one
 * pending map without locks, which works because they take turns: while a command awaits its
 * reply, the loop is not reading. After an await that may have been cancelled, stop_if_dropped
 * must run before anything else is done.
 */
#include "discord/session/session.hpp"

#include <random>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/ids_and_time.hpp"
#include "discord/auth/sign_in.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/overlay/status.hpp"
#include "discord/rpc/control.hpp"
#include "discord/rpc/rpc.hpp"
#include "discord/session/user_text.hpp"
#include "discord/voice/voice.hpp"
#include "discord/voice/volume_command.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::session {
namespace {

namespace asio = boost::asio;
using nlohmann::json;
constexpr std::string_view log_target = "parlo_lib::discord";

// Once the task has dropped the session nothing more may happen in it: no
// command sent, no file touched. Every step that awaited something checks.
asio::awaitable<void> stop_if_dropped() {
    // Looks at this coroutine's own cancellation state, because an awaited step may come back with
    // an ordinary result or error after a cancel. Throwing unwinds the callers up to the session's
    // start, running destructors such as VolumeLine's on the way.
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none)
        throw boost::system::system_error(asio::error::operation_aborted);
}

constexpr std::string_view link_lost_text = "Lost the connection to Discord.";

// A read given up because the other source of the event loop finished first, which does not mean
// that the link failed.
bool is_abandoned(const base::Error& e) { return e.kind() == base::ErrorKind::read_abandoned; }

bool is_event(const json& message, std::string_view name) {
    const std::string* evt = storage::json_string_member(message, "evt");
    return evt != nullptr && *evt == name;
}

// While a session is signed in, its volume sender is the one the host keeps;
// when the session ends for any reason the sender goes and the receiver
// closes, so queued requests are dropped and their requesters hear of it.
class VolumeLine {
public:
    explicit VolumeLine(discord::overlay::SessionHost& host) : host_(host) {
        auto [tx, rx] = base::make_channel<discord::rpc::VolumeRequest>();
        // A copy is kept before tx is moved to the host, so the destructor can recognise its own
        // channel.
        mine_ = tx;
        receiver = std::move(rx);
        host_.volume_sender().replace(std::move(tx));
    }
    ~VolumeLine() {
        {
            auto slot = host_.volume_sender().lock();
            // The slot is cleared only if it still holds this session's sender; one that another
            // session has put there since stays. The inner scope releases the lock before the
            // receiver is closed.
            if (*slot && (*slot)->same_channel(mine_)) slot->reset();
        }
        receiver.close();
    }
    VolumeLine(const VolumeLine&) = delete;
    VolumeLine& operator=(const VolumeLine&) = delete;

    discord::rpc::VolumeReceiver receiver;

private:
    discord::overlay::SessionHost& host_;
    discord::rpc::VolumeSender mine_;  // only compared, never used to send
};

class Session final : public discord::rpc::CommandPort {
public:
    Session(discord::overlay::SessionHost& host, const RpcTaskOptions& options, discord::link::Transport link)
        : host_(host), options_(options), transport_(std::move(link)) {}

    // The way sign-in and the voice code send commands, through the CommandPort they are given. If
    // the session was dropped during the wait this throws, so they never get a reply to act on.
    asio::awaitable<base::Result<json>> command(json payload, std::chrono::milliseconds deadline) override {
        auto reply = co_await send_command(transport_, pending_, std::move(payload), deadline);
        co_await stop_if_dropped();
        co_return reply;
    }

    discord::link::Transport& transport() { return transport_; }

    // Waits for Discord's READY, at most the READY time from now.
    asio::awaitable<base::Status> wait_for_ready() {
        // A fixed point in time for the whole wait: with the default 15 s, a message arriving
        // after 10 s leaves 5 s for READY.
        const auto deadline = discord::link::Clock::now() + options_.timings.ready;
        const std::string link = discord::link::describe(transport_);
        for (;;) {
            // Tested on each pass, so a stream of other messages cannot carry the wait past its
            // limit.
            if (discord::link::Clock::now() >= deadline)
                co_return base::fail("Connected to " + link +
                               " but Discord never sent READY. Confirm the official Discord desktop app is running and "
                               "the Client ID is correct.");
            auto got = co_await discord::link::next_message(transport_, deadline);
            co_await stop_if_dropped();
            if (!got) co_return fail(std::move(got.error()).context("Discord closed the connection before READY"));
            if (got->kind == discord::link::Received::Kind::timed_out)
                co_return base::fail("Timed out waiting for Discord READY over " + link +
                               ". Confirm the official Discord desktop app is running.");
            if (!got->is_message()) continue;
            const json& message = got->value;
            discord::rpc::log_message("recv", message);
            // No command has been sent before READY, so the pending map is empty and a message
            // with a nonce is only logged as ignored.
            route_reply(pending_, message);
            if (is_event(message, "READY")) co_return base::Status{};
            if (discord::rpc::is_error_event(message)) co_return base::fail(discord::rpc::rpc_error_text(message));
        }
    }

    // Signs in, follows the channel and serves events until the session ends.
    asio::awaitable<SessionOutcome> serve(bool reauthorize, std::string client_id, std::string client_secret) {
        discord::auth::SignInContext sign_in_ctx{host_, *this, options_.tokens, options_.timings.authorize,
                                  options_.timings.command};
        auto user = co_await sign_in(sign_in_ctx, reauthorize, std::move(client_id), std::move(client_secret));
        co_await stop_if_dropped();
        // The true marks the failure as one of signing in, which sets it apart from a link that
        // failed before or after.
        if (!user) co_return SessionOutcome{fail(std::move(user.error())), true};

        // Set before the first load, so the voice code knows from the start which member is the
        // user.
        voice_.me_id = user->id;
        // From here the host can queue volume requests. They wait in the channel during the first
        // load and are taken once the event loop runs. Being a local, it closes the line on every
        // way out, exceptions included.
        VolumeLine volumes(host_);
        std::optional<std::string> kept;
        if (user->reapproval_failed) {
            PARLO_WARN(log_target, "re-authorization failed, still signed in with the stored token: " +
                                       user->reapproval_failed->chain());
            // Set when a new approval failed but the stored token still worked. The text is shown
            // now and once more after the first load, which may have set a status of its own.
            kept = user_text(*user->reapproval_failed) + " " + std::string(still_signed_in_text);
        }
        set_status(host_, discord::overlay::OverlayStatus::Connected,
                   kept ? *kept
                   : user->name ? "Signed in as " + *user->name + ". Join a voice channel to see the list."
                                : std::string("Signed in. Join a voice channel to see the list."));

        // Holds references to this session and its voice state, so it must not outlive them; it is
        // a local of this coroutine for that reason.
        discord::voice::VoiceContext voice_ctx{host_, *this, voice_,
                               [this](storage::JoinEvent e) { record_join(std::move(e)); },
                               options_.timings.command};
        co_await first_load(voice_ctx);
        // The user asked for something that did not happen: say so until
        // the channel changes.
        if (kept) set_status(host_, discord::overlay::OverlayStatus::Connected, *kept);
        // Named first: g++ 12 frees a temporary awaited inside a braced
        // co_return twice.
        base::Status ended = co_await event_loop(voice_ctx, volumes.receiver);
        co_return SessionOutcome{std::move(ended)};
    }

private:
    void record_join(storage::JoinEvent event) {
        // The setting is passed as a callable rather than a value, so it is read from the host
        // when the history asks for it, and a change made during the session counts.
        host_.join_history().record_join_event([this] { return host_.settings_snapshot().join_history_enabled; },
                                            std::move(event));
    }

    asio::awaitable<base::Status> event_loop(discord::voice::VoiceContext& voice_ctx, discord::rpc::VolumeReceiver& volumes) {
        auto ex = co_await asio::this_coro::executor;
        std::minstd_rand coin(std::random_device{}());
        for (;;) {
            // A fresh deadline for each pass. When it expires with nothing read, the result is
            // neither an error nor a message, and the loop simply starts again.
            const auto deadline = discord::link::Clock::now() + options_.timings.read_tick;
            // Waits for whichever comes first, a message or a volume request, and cancels the
            // other. Both results are still delivered, so each must be checked: the cancelled read
            // reports an abandoned read, the cancelled receive an error code.
            auto [order, read_failure, read, volume_ec, request] =
                co_await asio::experimental::make_parallel_group(
                    asio::co_spawn(ex, discord::link::next_message(transport_, deadline), asio::deferred),
                    volumes.receive(ex, asio::deferred))
                    .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
            (void)order;
            // An exception thrown inside the read coroutine arrives here as a value and would go
            // unnoticed unless rethrown.
            if (read_failure) std::rethrow_exception(read_failure);
            co_await stop_if_dropped();

            // Both sources may have something; take them in a random order so
            // neither can starve the other.
            bool volume_first = coin() & 1;
            if (volume_first && !volume_ec && request) {
                if (auto sent = co_await send_volume_change(std::move(*request)); !sent) co_return sent;
                // The request has been moved from but the optional still counts as full; without
                // the reset the check at the end of the pass would send it a second time.
                request.reset();
            }
            if (!read) {
                // An abandoned read only means that the volume request won, so the loop goes on.
                // Any other read error ends the session, with the original error kept as the
                // cause.
                if (!is_abandoned(read.error()))
                    co_return fail(base::Error(std::string(link_lost_text), std::move(read.error())));
            } else if (read->is_message()) {
                auto outcome = co_await handle_message(voice_ctx, read->value);
                if (outcome) co_return std::move(*outcome);
            }
            if (!volume_ec && request) {
                if (auto sent = co_await send_volume_change(std::move(*request)); !sent) co_return sent;
            }
        }
    }

    // None to go on; a value to end the session with.
    asio::awaitable<std::optional<base::Status>> handle_message(discord::voice::VoiceContext& voice_ctx, const json& message) {
        // Routed before the error check, so the waiter of a failed command hears of it too, and
        // its pending entry is removed either way.
        const std::optional<std::string> answered = route_reply(pending_, message);
        if (discord::rpc::is_error_event(message)) {
            // Three cases end here: an event rejecting the token ends the session with success,
            // which run_session's caller takes as a rejected token; other error events and all
            // ERROR replies are logged and the session goes on.
            const discord::rpc::RpcError error = discord::rpc::parse_rpc_error(message);
            // Discord drops a token it no longer accepts with an event of its
            // own; an ERROR reply concerns only its command.
            if (!discord::rpc::is_reply(message) && error.rejects_token()) co_return base::Status{};
            PARLO_WARN(log_target, error.text());
            co_return std::nullopt;
        }
        // A reply whose nonce was not found matches neither branch: it is not answered, and its
        // nonce keeps it from being taken for a voice event.
        if (answered) {
            // A reply to a command of this session whose waiter is not this
            // loop (a volume change, or a command that gave up waiting).
            static const json no_data;
            auto data = message.find("data");
            // Both choices are const references, so the data is not copied. The message lives in
            // the event loop's frame and no_data is static, so either stays valid across the
            // await.
            co_await handle_command_reply(voice_ctx, *answered, data != message.end() ? *data : no_data);
        } else if (!discord::rpc::is_reply(message)) {
            co_await handle_voice_message(voice_ctx, message);
        }
        co_return std::nullopt;
    }

    // Sends without waiting for the reply, so the loop keeps reading; the reply comes back through
    // handle_message, where route_reply hands it to the requester. An error returned here ends the
    // session.
    asio::awaitable<base::Status> send_volume_change(discord::rpc::VolumeRequest request) {
        const std::string nonce = base::uuid_v4();
        json message = discord::voice::volume_command(request, nonce);
        discord::rpc::log_message("send", message);
        auto sent = co_await discord::link::send_message(transport_, message);
        co_await stop_if_dropped();
        if (!sent) {
            // The requester gets the short text at once, while the detailed error goes to the
            // session's end.
            std::move(request.reply).deliver(std::unexpected(base::Error(std::string(link_lost_text))));
            co_return fail(std::move(sent.error()).context("sending a volume change"));
        }
        // Filed after the send, which is early enough here: messages are read by the same loop,
        // and it cannot read again until this returns. The name is what handle_message later
        // passes on as the answered command.
        pending_.insert_or_assign(nonce, discord::rpc::PendingReply{"SET_USER_VOICE_SETTINGS", std::move(request.reply)});
        co_return base::Status{};
    }

    discord::overlay::SessionHost& host_;
    // Kept as a reference, so the caller's options must live as long as the session.
    const RpcTaskOptions& options_;
    discord::link::Transport transport_;
    // Ends with the session: the slots still in it are dropped, which their waiters see as an
    // empty receive.
    discord::rpc::PendingReplies pending_;
    discord::voice::VoiceTracking voice_;
};

}  // namespace

asio::awaitable<SessionOutcome> run_session(discord::overlay::SessionHost& host, const RpcTaskOptions& options,
                                            bool reauthorize) {
    // Read anew for each session, so credentials saved since the last one take effect. Without
    // them it ends before looking for Discord.
    storage::Settings settings = storage::load_settings(host.config_dir());
    if (!storage::has_credentials(settings)) co_return SessionOutcome{base::fail(std::string(no_credentials_text))};
    std::string client_id = storage::effective_client_id(settings);
    std::string client_secret = storage::effective_client_secret(settings);

    set_status(host, discord::overlay::OverlayStatus::Connecting, std::string("Looking for the Discord desktop app…"));
    // The client ID is needed here and again at sign-in, so it is moved away only in the last
    // call.
    auto link = co_await discord::link::connect_transport(client_id, options.connect);
    co_await stop_if_dropped();
    if (!link) co_return SessionOutcome{fail(std::move(link.error()))};

    // Owns the link from here on. It lives in this coroutine's frame, so a return, an error or a
    // cancellation destroys it together with the transport.
    Session session(host, options, std::move(*link));
    set_status(host, discord::overlay::OverlayStatus::Connecting,
               "Connected via " + discord::link::describe(session.transport()) + ". Signing in…");
    // Sign-in must not start before READY. A failure here leaves sign_in_failed false, because the
    // user has not been asked for anything yet.
    if (auto ready = co_await session.wait_for_ready(); !ready) co_return SessionOutcome{std::move(ready)};
    PARLO_INFO(log_target, "Discord RPC READY received (" + std::string(discord::link::kind_name(session.transport())) + ")");
    // A new approval replaces the stored token only once it has given a new one.
    co_return co_await session.serve(reauthorize, std::move(client_id), std::move(client_secret));
}

}  // namespace parlo::discord::session
