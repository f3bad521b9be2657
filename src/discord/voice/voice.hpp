#pragma once
// Following the voice channel the user is in: its members with speaking, mute
// and deafen marks, kept up to date from Discord's voice events and published
// as the overlay state. Joins, leaves and the user's own moves go to the join
// history. Everything here runs inside the RPC task. Reading voice states
// (voice_state), publishing (publish) and the subscriptions (subscriptions)
// have files of their own; this one follows the events.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "discord/overlay/overlay_state.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/rpc/command_port.hpp"
#include "discord/voice/publish.hpp"
#include "discord/voice/subscriptions.hpp"
#include "discord/voice/voice_state.hpp"
#include "storage/join_history.hpp"

namespace parlo::discord::voice {

inline constexpr std::string_view not_in_voice_text = "You're not in a voice channel.";

// The tracking state of one session; starts empty. Whatever adds, removes or
// replaces a member sets `published.order_stale`; whatever changes one in
// place (its speaking mark, its volume) adds it to `published.changed`.
struct VoiceTracking {
    std::unordered_map<std::string, discord::overlay::OverlayUser> members;
    std::unordered_map<std::string, bool> speaking;  // last speaking event per member
    // Speaking events of users not (yet) in the list, newest last: Discord may
    // send a member's SPEAKING_START before its VOICE_STATE_CREATE. Bounded,
    // so strangers' events cannot pile up.
    std::vector<std::pair<std::string, bool>> early_speaking;
    std::optional<discord::overlay::OverlayChannel> channel;
    std::optional<std::string> subscribed_channel;
    bool in_channel = false;  // join and leave notices are recorded only while true
    std::optional<std::string> me_id;
    PublishedMembers published;
};

// Where the tracking reports to. `record_join` hands one notice to the join
// history; `command_deadline` bounds every command it sends.
struct VoiceContext {
    discord::overlay::SessionHost& host;
    discord::rpc::CommandPort& commands;
    VoiceTracking& voice;
    std::function<void(storage::JoinEvent)> record_join;
    std::chrono::milliseconds command_deadline{12000};
};

// --- steps -------------------------------------------------------------------------------

// Follows the channel in a GET_SELECTED_VOICE_CHANNEL reply.
boost::asio::awaitable<void> apply_channel(VoiceContext& ctx, const nlohmann::json& data);

// Records the user's own move away from `previous_id` and updates in_channel.
void report_channel_change(VoiceContext& ctx, const std::optional<std::string>& previous_id,
                           const std::optional<std::string>& previous_name);

// Right after signing in: subscribe to channel selection, load the selected
// channel and publish it.
boost::asio::awaitable<void> first_load(VoiceContext& ctx);

// One event from the event loop that is not an ERROR message. Replies never
// come here: their data counts only through `handle_command_reply`.
boost::asio::awaitable<void> handle_voice_message(VoiceContext& ctx, const nlohmann::json& message);

// The data of a reply that reached the event loop, given with the name of
// the command this session sent under its nonce (a volume change, or a
// command whose wait had ended).
boost::asio::awaitable<void> handle_command_reply(VoiceContext& ctx, std::string_view sent_cmd,
                                                 const nlohmann::json& data);

}  // namespace parlo::discord::voice
