#pragma once
// The commands that keep Discord sending the events the tracking follows:
// channel selection for the session, the five voice events for the channel
// the user is in, and the question which channel that is.
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace parlo::discord::voice {

struct VoiceContext;

// The five events of one channel, in the order they are (un)subscribed.
inline constexpr std::string_view channel_events[] = {"VOICE_STATE_CREATE", "VOICE_STATE_UPDATE",
                                                      "VOICE_STATE_DELETE", "SPEAKING_START", "SPEAKING_STOP"};

// Sends `command` ("SUBSCRIBE" or "UNSUBSCRIBE") for each of the five channel
// events of `channel_id`, one after another; failures are ignored.
boost::asio::awaitable<void> set_channel_subscriptions(VoiceContext& ctx, std::string_view command,
                                                       const std::string& channel_id);

// Moves the subscriptions to `channel_id` unless they are there already: the
// old channel's events go first.
boost::asio::awaitable<void> subscribe_channel(VoiceContext& ctx, const std::string& channel_id);

// Unsubscribes the subscribed channel's events, if any.
boost::asio::awaitable<void> unsubscribe_channel(VoiceContext& ctx);

// SUBSCRIBE to VOICE_CHANNEL_SELECT; a failure is ignored.
boost::asio::awaitable<void> subscribe_selection(VoiceContext& ctx);

// GET_SELECTED_VOICE_CHANNEL: the reply's data, or the failure.
boost::asio::awaitable<base::Result<nlohmann::json>> get_selected_channel(VoiceContext& ctx);

}  // namespace parlo::discord::voice
