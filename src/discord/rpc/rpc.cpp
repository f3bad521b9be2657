#include "discord/rpc/rpc.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/ids_and_time.hpp"
#include "logging/log.hpp"

namespace parlo::discord {
namespace {

namespace asio = boost::asio;
using transport::Received;

// The member `key` when it is a string.
const std::string* string_member(const json& message, const char* key) {
    if (!message.is_object()) return nullptr;
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool is_speaking_event(const json& message) {
    const std::string* evt = string_member(message, "evt");
    return evt != nullptr && (*evt == "SPEAKING_START" || *evt == "SPEAKING_STOP");
}

std::string timeout_text(const json& payload) {
    const std::string* cmd = string_member(payload, "cmd");
    if (cmd != nullptr && *cmd == "AUTHORIZE")
        return "Timed out waiting for you to approve in Discord. Open Discord and accept the authorization popup, "
               "then click Connect again.";
    return "Timed out waiting for Discord to respond to " + (cmd != nullptr ? *cmd : std::string("command"));
}

}  // namespace

std::pair<ReplySlot, ReplyReceiver> make_reply_slot() {
    auto [sender, receiver] = make_channel<ReplyOutcome>();
    return {ReplySlot(std::move(sender)), std::move(receiver)};
}

asio::awaitable<Result<json>> send_command(transport::Transport& transport, PendingReplies& pending_replies,
                                           json payload, std::chrono::milliseconds deadline) {
    if (!payload.is_object()) co_return fail("payload must be an object");
    const std::string nonce = uuid_v4();
    payload["nonce"] = nonce;
    auto [slot, receiver] = make_reply_slot();
    pending_replies.insert_or_assign(nonce, std::move(slot));
    log_message("send", payload);

    auto sent = co_await transport::send_message(transport, payload);
    if (!sent) co_return fail(std::move(sent.error()).context("sending RPC command"));
    const transport::Deadline until = transport::Clock::now() + deadline;

    // Only this wait's own reads route replies (the task runs one thing at a
    // time), so the slot is looked at right after the read that filled it.
    for (;;) {
        auto read = co_await transport::read_message(transport, until);
        if (!read) co_return fail(std::move(read.error()).context("reading RPC reply"));
        if (read->kind == Received::Kind::timed_out) co_return fail(timeout_text(payload));
        if (read->kind == Received::Kind::nothing) continue;

        const json& message = read->value;
        log_message("recv", message);
        if (is_speaking_event(message)) {
            transport.pending.push_back(std::move(read->value));
            continue;
        }
        const std::string* its_nonce = string_member(message, "nonce");
        const bool ours = its_nonce != nullptr && *its_nonce == nonce;
        if (!route_reply(pending_replies, message) || !ours) continue;

        auto [ec, outcome] = co_await receiver.receive(asio::as_tuple(asio::use_awaitable));
        if (ec || !outcome) co_return fail("authorization cancelled");
        if (!*outcome) co_return fail(std::move(outcome->error()));
        co_return std::move(**outcome);
    }
}

bool route_reply(PendingReplies& pending_replies, const json& message) {
    const std::string* nonce = string_member(message, "nonce");
    if (nonce == nullptr) return false;
    auto entry = pending_replies.find(*nonce);
    if (entry == pending_replies.end()) return false;
    ReplySlot slot = std::move(entry->second);
    pending_replies.erase(entry);
    ReplyOutcome outcome;
    if (is_error_event(message)) {
        outcome = std::unexpected(rpc_error_text(message));
    } else {
        auto data = message.find("data");
        outcome = data != message.end() ? *data : json(nullptr);
    }
    std::move(slot).deliver(std::move(outcome));
    return true;
}

bool is_error_event(const json& message) {
    const std::string* evt = string_member(message, "evt");
    return evt != nullptr && *evt == "ERROR";
}

std::string rpc_error_text(const json& message) {
    std::string code = "0";
    std::string text = "unknown RPC error";
    if (message.is_object()) {
        if (auto data = message.find("data"); data != message.end() && data->is_object()) {
            if (auto c = data->find("code"); c != data->end()) {
                if (c->is_number_unsigned()) code = std::to_string(c->get<std::uint64_t>());
                else if (c->is_number_integer() && c->get<std::int64_t>() >= 0)
                    code = std::to_string(c->get<std::int64_t>());
            }
            if (const std::string* m = string_member(*data, "message")) text = *m;
        }
    }
    return "Discord RPC error " + code + ": " + text;
}

bool is_token_rejection(std::string_view text) {
    return text.find("4009") != std::string_view::npos || text.find("4010") != std::string_view::npos ||
           text.find("Invalid token") != std::string_view::npos;
}

void log_message(std::string_view direction, const json& message) {
    auto member = [&](const char* key) {
        const std::string* s = string_member(message, key);
        return s != nullptr ? *s : std::string("-");
    };
    PARLO_DEBUG(rpc_log_target, "rpc " + std::string(direction) + " cmd=" + member("cmd") + " evt=" + member("evt") +
                                    " nonce=" + member("nonce"));
}

}  // namespace parlo::discord
