/*
 * Matches replies to commands by nonce. send_command files a one-shot slot in the pending map,
 * sends, then reads the link itself until its own reply arrives; route_reply takes the slot out of
 * the map and fills it, so the same path serves both this wait and replies picked up later by
 * another reader. Error replies are parsed into RpcError, whose text and kind travel to the waiter
 * as a failed outcome.
 */
#include "discord/rpc/rpc.hpp"

#include "base/utf8.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/ids_and_time.hpp"
#include "logging/log.hpp"
#include "discord/link/frame.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::rpc {
namespace {

namespace asio = boost::asio;
using discord::link::Received;

// AUTHORIZE gets its own wording because it waits on a person, not on the program; other commands
// are named in a general text.
std::string timeout_text(const json& payload) {
    const std::string* cmd = storage::json_string_member(payload, "cmd");
    if (cmd != nullptr && *cmd == "AUTHORIZE")
        return "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, "
               "then click Connect again.";
    return "Timed out waiting for Discord to respond to " + (cmd != nullptr ? *cmd : std::string("command"));
}

}  // namespace

std::pair<ReplySlot, ReplyReceiver> make_reply_slot() {
    // Both ends come from one channel, so what the slot delivers can be received only through the
    // receiver returned beside it.
    auto [sender, receiver] = base::make_channel<ReplyOutcome>();
    return {ReplySlot(std::move(sender)), std::move(receiver)};
}

asio::awaitable<base::Result<json>> send_command(discord::link::Transport& transport, PendingReplies& pending_replies,
                                           json payload, std::chrono::milliseconds deadline) {
    // Checked first, because adding the nonce below needs an object; a refused payload leaves no
    // pending entry behind.
    if (!payload.is_object()) co_return base::fail("payload must be an object");
    const std::string nonce = base::uuid_v4();
    payload["nonce"] = nonce;
    auto [slot, receiver] = make_reply_slot();
    const std::string* cmd = storage::json_string_member(payload, "cmd");
    // Filed before the send, so that the entry exists by the time a reply can be read. The name is
    // copied because the map entry outlives this payload: after a timeout a late reply still finds
    // it.
    pending_replies.insert_or_assign(nonce, PendingReply{cmd != nullptr ? *cmd : std::string(), std::move(slot)});
    log_message("send", payload);

    auto sent = co_await discord::link::send_message(transport, payload);
    if (!sent) co_return fail(std::move(sent.error()).context(std::string(sending_command_context)));
    // The clock starts after the send, so a slow send does not use up the time for the reply. The
    // deadline is one fixed point: unrelated messages do not extend it.
    const discord::link::Deadline until = discord::link::Clock::now() + deadline;

    // Discord pushes events whenever it likes, and replies to other commands
    // (a volume change, a command that gave up waiting) may come before this
    // one's: everything but this command's own reply waits in `pending`, in
    // arrival order, for the event loop.
    for (;;) {
        auto read = co_await discord::link::read_message(transport, until);
        if (!read) co_return fail(std::move(read.error()).context(std::string(reading_reply_context)));
        if (read->kind == discord::link::Received::Kind::timed_out) co_return base::fail(timeout_text(payload));
        if (read->kind == discord::link::Received::Kind::nothing) continue;

        const json& message = read->value;
        log_message("recv", message);
        const std::string* its_nonce = storage::json_string_member(message, "nonce");
        // Also true for events, which have no nonce. Moving the value into the hold is fine
        // because neither message nor its_nonce is used afterwards.
        if (its_nonce == nullptr || *its_nonce != nonce) {
            if (base::Status held = transport.hold(std::move(read->value)); !held) co_return fail(std::move(held.error()));
            continue;
        }
        (void)route_reply(pending_replies, message);
        // route_reply has just filled the slot, so the outcome was delivered before this receive
        // starts. Going through the channel keeps the parsing of data and errors in route_reply
        // alone.
        auto [ec, outcome] = co_await receiver.receive(asio::as_tuple(asio::use_awaitable));
        // Reached when the channel gives no outcome, as opposed to an outcome that holds an error,
        // which the next line passes on unchanged.
        if (ec || !outcome) co_return base::fail("authorization cancelled");
        if (!*outcome) co_return fail(std::move(outcome->error()));
        co_return std::move(**outcome);
    }
}

std::optional<std::string> route_reply(PendingReplies& pending_replies, const json& message) {
    const std::string* nonce = storage::json_string_member(message, "nonce");
    if (nonce == nullptr) return std::nullopt;
    auto entry = pending_replies.find(*nonce);
    if (entry == pending_replies.end()) {
        PARLO_INFO(rpc_log_target, "ignored a reply to a command never sent (cmd=" +
                                       std::string(discord::link::log_name(message, "cmd")) + ")");
        return std::nullopt;
    }
    // Moved out before the erase, which destroys the map's entry. With the entry gone, a second
    // message with the same nonce is treated as one never sent.
    PendingReply pending = std::move(entry->second);
    pending_replies.erase(entry);
    ReplyOutcome outcome;
    if (is_error_event(message)) {
        outcome = std::unexpected(parse_rpc_error(message).error());
    } else {
        auto data = message.find("data");
        // A reply without data still succeeds, with JSON null, so the waiter can tell it from a
        // failure.
        outcome = data != message.end() ? *data : json(nullptr);
    }
    std::move(pending.slot).deliver(std::move(outcome));
    return std::move(pending.cmd);
}

bool is_reply(const json& message) { return storage::json_string_member(message, "nonce") != nullptr; }

bool is_error_event(const json& message) {
    const std::string* evt = storage::json_string_member(message, "evt");
    return evt != nullptr && *evt == "ERROR";
}

RpcError parse_rpc_error(const json& message) {
    RpcError error;
    if (!message.is_object()) return error;
    auto data = message.find("data");
    if (data == message.end() || !data->is_object()) return error;
    if (auto c = data->find("code"); c != data->end()) {
        // The parser stores 4009 as unsigned, while a value built in code from an int is signed,
        // so both forms are accepted. -1, 4009.5 or the string "4009" leave the code at 0.
        if (c->is_number_unsigned()) error.code = c->get<std::uint64_t>();
        else if (c->is_number_integer() && c->get<std::int64_t>() >= 0)
            error.code = static_cast<std::uint64_t>(c->get<std::int64_t>());
    }
    if (const std::string* m = storage::json_string_member(*data, "message")) error.message = *m;
    return error;
}

std::string RpcError::text() const {
    // Discord's words, shown and logged: no line break or escape of theirs passes.
    return "Discord RPC error " + std::to_string(code) + ": " + base::escape_controls(message);
}

base::Error RpcError::error() const {
    // The kind lets callers tell a rejected token from other refusals without reading the text:
    // code 4010 gives token_rejected, code 4000 gives rpc_refused.
    return base::Error(text(), rejects_token() ? base::ErrorKind::token_rejected : base::ErrorKind::rpc_refused);
}

std::string rpc_error_text(const json& message) { return parse_rpc_error(message).text(); }

void log_message(std::string_view direction, const json& message) {
    // An absent or non-string member is logged as "-". Only these three members are written, so
    // args and data, which may carry tokens, stay out of the line.
    auto member = [&](const char* key) {
        const std::string* s = storage::json_string_member(message, key);
        return s != nullptr ? *s : std::string("-");
    };
    PARLO_DEBUG(rpc_log_target, "rpc " + std::string(direction) + " cmd=" + member("cmd") + " evt=" + member("evt") +
                                    " nonce=" + member("nonce"));
}

}  // namespace parlo::discord::rpc
