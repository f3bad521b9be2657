/*
 * Sends the subscription commands and the question for the selected channel through the context's
 * command port, awaiting each command before the next goes out. The tracking's
 * `subscribed_channel` tells whose events are on; a move turns the old channel's events off before
 * the new ones on.
 */
#include "discord/voice/subscriptions.hpp"

#include <utility>

#include "discord/voice/voice.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;

// Payloads are built outside the coroutines: g++ 12 miscompiles braced JSON
// initializer lists inside a coroutine body.
json get_selected_channel_payload() {
    return json{{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"args", json::object()}};
}

json subscribe_selection_payload() {
    return json{{"cmd", "SUBSCRIBE"}, {"evt", "VOICE_CHANNEL_SELECT"}, {"args", json::object()}};
}

json channel_event_payload(std::string_view command, std::string_view evt, const std::string& channel_id) {
    return json{{"cmd", command}, {"evt", evt}, {"args", {{"channel_id", channel_id}}}};
}

}  // namespace

boost::asio::awaitable<void> set_channel_subscriptions(VoiceContext& ctx, std::string_view command,
                                                       const std::string& channel_id) {
    for (std::string_view evt : channel_events) {
        (void)co_await ctx.commands.command(channel_event_payload(command, evt, channel_id), ctx.command_deadline);
    }
}

boost::asio::awaitable<void> subscribe_channel(VoiceContext& ctx, const std::string& channel_id) {
    auto& v = ctx.voice;
    // A repeated call for the same channel sends nothing; a move from one channel to another sends
    // ten commands, five to unsubscribe and five to subscribe.
    if (v.subscribed_channel == channel_id) co_return;
    co_await unsubscribe_channel(ctx);
    co_await set_channel_subscriptions(ctx, "SUBSCRIBE", channel_id);
    v.subscribed_channel = channel_id;
}

boost::asio::awaitable<void> unsubscribe_channel(VoiceContext& ctx) {
    // The field is emptied before the first command is awaited, so code that runs during the wait
    // already sees no subscribed channel, and a second call sends nothing.
    if (auto old = std::exchange(ctx.voice.subscribed_channel, std::nullopt))
        co_await set_channel_subscriptions(ctx, "UNSUBSCRIBE", *old);
}

boost::asio::awaitable<void> subscribe_selection(VoiceContext& ctx) {
    (void)co_await ctx.commands.command(subscribe_selection_payload(), ctx.command_deadline);
}

boost::asio::awaitable<base::Result<json>> get_selected_channel(VoiceContext& ctx) {
    co_return co_await ctx.commands.command(get_selected_channel_payload(), ctx.command_deadline);
}

}  // namespace parlo::discord::voice
