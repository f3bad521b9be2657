#pragma once
// The request/reply layer of Discord's local RPC protocol on top of a
// Transport: commands stamped with a fresh nonce, replies handed to whoever
// waits for that nonce, ERROR replies turned into texts, and one debug line
// per message. Everything here runs in the RPC task, which owns the Transport
// and the pending replies; only a ReplySlot's receiving end may live in
// another task or thread.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "discord/link/transport.hpp"

namespace parlo::discord {

using json = nlohmann::json;

inline constexpr std::string_view rpc_log_target = "parlo_lib::discord";

inline constexpr std::chrono::seconds authorize_deadline{120};
inline constexpr std::chrono::seconds command_deadline{12};

// What reaches the waiter of a command: the reply's "data" (null when it has
// none), or the error text of an ERROR reply.
using ReplyOutcome = std::expected<json, std::string>;

// The sending end of a one-shot reply channel. Delivering into a slot whose
// receiver is gone drops the outcome; dropping an undelivered slot closes the
// channel, which the waiter sees as an empty receive.
class ReplySlot {
public:
    explicit ReplySlot(Sender<ReplyOutcome> sender) : sender_(std::move(sender)) {}
    ReplySlot(ReplySlot&&) noexcept = default;
    ReplySlot& operator=(ReplySlot&&) noexcept = default;
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    void deliver(ReplyOutcome outcome) && {
        sender_.send(std::move(outcome));
        sender_ = Sender<ReplyOutcome>();
    }

private:
    Sender<ReplyOutcome> sender_;
};

// The waiter's end: `receive` completes with the outcome, or with none when the
// slot was dropped without one.
using ReplyReceiver = Receiver<ReplyOutcome>;

std::pair<ReplySlot, ReplyReceiver> make_reply_slot();

// Waiters for replies by nonce, one map per RPC session. An entry stays until
// a message with its nonce arrives (even after its waiter gave up) or the
// session ends.
using PendingReplies = std::unordered_map<std::string, ReplySlot>;

// Sends `payload` ({"cmd", "args", "evt"?}) with a fresh nonce and waits up to
// `deadline` (counted from the completed send) for the reply with that nonce,
// reading the link itself meanwhile: speaking events read during the wait are
// queued on `transport.pending` in arrival order, other replies are routed to
// their waiters, any other event is dropped.
boost::asio::awaitable<Result<json>> send_command(transport::Transport& transport, PendingReplies& pending_replies,
                                                  json payload, std::chrono::milliseconds deadline);

// Hands a received message to the waiter of its nonce. True when a pending
// entry was found (and removed), whether or not its waiter still listens.
bool route_reply(PendingReplies& pending_replies, const json& message);

// True when the message's "evt" is the string "ERROR".
bool is_error_event(const json& message);

// "Discord RPC error <code>: <message>" from an ERROR reply's "data"; code 0
// unless it is a non-negative integer, "unknown RPC error" unless the message
// is a string.
std::string rpc_error_text(const json& message);

// True when the text names a rejected token: "4009", "4010" or "Invalid token"
// (case-sensitive).
bool is_token_rejection(std::string_view text);

// "rpc <direction> cmd=.. evt=.. nonce=.." at debug level; nothing is built
// when debug logging is off. `direction` is "send" or "recv".
void log_message(std::string_view direction, const json& message);

}  // namespace parlo::discord
