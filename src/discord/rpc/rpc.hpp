#pragma once
// The request/reply layer of Discord's local RPC protocol on top of a
// Transport: commands stamped with a fresh nonce, replies handed to whoever
// waits for that nonce, ERROR replies turned into texts, and one debug line
// per message. Everything here runs in the RPC task, which owns the Transport
// and the pending replies; only a ReplySlot's receiving end may live in
// another task or thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "discord/link/transport.hpp"

namespace parlo::discord::rpc {

using json = nlohmann::json;

inline constexpr std::string_view rpc_log_target = "parlo_lib::discord";

// The contexts of a command whose link failed.
inline constexpr std::string_view sending_command_context = "sending RPC command";
inline constexpr std::string_view reading_reply_context = "reading RPC reply";

// Discord's ERROR reply, read once: its "data"."code" (0 unless a
// non-negative integer) and "data"."message" ("unknown RPC error" unless a
// string).
struct RpcError {
    std::uint64_t code = 0;
    std::string message = "unknown RPC error";

    // "Discord RPC error <code>: <message>"
    std::string text() const;
    // Discord refused the token the session signed in with: invalid token
    // (4009) or invalid user (4010).
    bool rejects_token() const { return code == 4009 || code == 4010; }
    // The failure of the command this replied to: of kind token_rejected for
    // a rejected token, rpc_refused for any other code.
    base::Error error() const;
};

RpcError parse_rpc_error(const json& message);

// What reaches the waiter of a command: the reply's "data" (null when it has
// none), or the failure (`RpcError::error` of an ERROR reply).
using ReplyOutcome = base::Result<json>;

// The sending end of a one-shot reply channel. Delivering into a slot whose
// receiver is gone drops the outcome; dropping an undelivered slot closes the
// channel, which the waiter sees as an empty receive.
class ReplySlot {
public:
    explicit ReplySlot(base::Sender<ReplyOutcome> sender) : sender_(std::move(sender)) {}
    ReplySlot(ReplySlot&&) noexcept = default;
    ReplySlot& operator=(ReplySlot&&) noexcept = default;
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    void deliver(ReplyOutcome outcome) && {
        sender_.send(std::move(outcome));
        sender_ = base::Sender<ReplyOutcome>();
    }

private:
    base::Sender<ReplyOutcome> sender_;
};

// The waiter's end: `receive` completes with the outcome, or with none when the
// slot was dropped without one.
using ReplyReceiver = base::Receiver<ReplyOutcome>;

std::pair<ReplySlot, ReplyReceiver> make_reply_slot();

// A command sent and not yet answered: its name and whoever waits for the reply.
struct PendingReply {
    std::string cmd;
    ReplySlot slot;
};

// Waiters for replies by nonce, one map per RPC session. An entry stays until
// a message with its nonce arrives (even after its waiter gave up) or the
// session ends.
using PendingReplies = std::unordered_map<std::string, PendingReply>;

// Sends `payload` ({"cmd", "args", "evt"?}) with a fresh nonce and waits up to
// `deadline` (counted from the completed send) for the reply with that nonce,
// reading the link itself meanwhile: every other message read during the
// wait (events, replies to other commands) is queued on `transport.pending`
// in arrival order for the event loop (past its bound the link is given up).
boost::asio::awaitable<base::Result<json>> send_command(discord::link::Transport& transport, PendingReplies& pending_replies,
                                                  json payload, std::chrono::milliseconds deadline);

// Hands a received message to the waiter of its nonce. The name of the
// command it answers when a pending entry was found (and removed), whether or
// not its waiter still listens; none for events and for replies to nonces
// never sent (those are logged: nothing of theirs is used).
std::optional<std::string> route_reply(PendingReplies& pending_replies, const json& message);

// True when the message's "nonce" is a string: a reply, not an event.
bool is_reply(const json& message);

// True when the message's "evt" is the string "ERROR".
bool is_error_event(const json& message);

// "Discord RPC error <code>: <message>" from an ERROR reply.
std::string rpc_error_text(const json& message);

// "rpc <direction> cmd=.. evt=.. nonce=.." at debug level; nothing is built
// when debug logging is off. `direction` is "send" or "recv".
void log_message(std::string_view direction, const json& message);

}  // namespace parlo::discord::rpc
