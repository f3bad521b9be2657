#include "discord/voice/voice.hpp"

#include <algorithm>
#include <utility>

#include "discord/rpc/object_fields.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;

// Drops the channel: unsubscribes its events and forgets its members.
boost::asio::awaitable<void> leave_channel(VoiceContext& ctx) {
    auto& v = ctx.voice;
    co_await unsubscribe_channel(ctx);
    v.members.clear();
    v.speaking.clear();
    v.early_speaking.clear();
    v.channel.reset();
    // The publisher's cache holds pointers into `members`, which are dangling once the map is
    // cleared; the stale mark makes the next publish rebuild them all.
    v.published.order_stale = true;
}

std::optional<std::string> channel_name(const VoiceTracking& v) {
    if (!v.channel) return std::nullopt;
    return v.channel->name;
}

void record(VoiceContext& ctx, storage::JoinKind kind, std::optional<std::string> user_id, std::string name,
            std::optional<std::string> channel) {
    if (ctx.record_join) ctx.record_join({kind, std::move(user_id), std::move(name), std::move(channel)});
}

// The channel before a change, for the notice of the user's own move.
struct ChannelBefore {
    std::optional<std::string> id;
    std::optional<std::string> name;
};

// Returns copies, so they survive the clearing of both fields in `leave_channel`.
ChannelBefore channel_before(const VoiceTracking& v) { return {v.subscribed_channel, channel_name(v)}; }

}  // namespace

boost::asio::awaitable<void> apply_channel(VoiceContext& ctx, const json& data) {
    auto& v = ctx.voice;
    if (data.is_null()) {
        co_await leave_channel(ctx);
        co_return;
    }
    auto id = discord_id(data, "id", "a voice channel");
    if (!id) co_return;
    std::string name = discord::rpc::name_member(data, "name").value_or("Voice channel");

    co_await subscribe_channel(ctx, *id);
    v.channel = discord::overlay::OverlayChannel{*id, std::move(name)};

    std::unordered_map<std::string, discord::overlay::OverlayUser> members;
    if (const json* states = storage::json_member(data, "voice_states"); states != nullptr && states->is_array()) {
        for (const json& s : *states) {
            auto parsed = parse_voice_state(s);
            if (!parsed) continue;
            auto known = v.speaking.find(parsed->id);
            parsed->speaking = known != v.speaking.end() && known->second;
            std::string key = parsed->id;
            members.insert_or_assign(std::move(key), std::move(*parsed));
        }
    }
    std::erase_if(v.speaking, [&](const auto& entry) { return !members.contains(entry.first); });
    v.members = std::move(members);
    v.published.order_stale = true;
}

// Call it after the tracking has changed, with the id and name from before. With "Lobby" tracked
// now, no previous id gives "Joined Lobby", another id gives "Switched to Lobby", and the same id
// records nothing. With no channel now, "Left voice" is recorded only if there was one before.
void report_channel_change(VoiceContext& ctx, const std::optional<std::string>& previous_id,
                           const std::optional<std::string>& previous_name) {
    auto& v = ctx.voice;
    if (!v.channel) {
        if (previous_id) {
            record(ctx, storage::JoinKind::Channel, std::nullopt, "Left voice", previous_name);
            v.in_channel = false;
        }
        return;
    }
    if (previous_id == v.channel->id) {
        v.in_channel = true;
        return;
    }
    const std::string& name = v.channel->name;
    record(ctx, storage::JoinKind::Channel, std::nullopt, (previous_id ? "Switched to " : "Joined ") + name, name);
    v.in_channel = true;
}

namespace {

// Follows the channel in a GET_SELECTED_VOICE_CHANNEL reply, records the
// user's move away from `before` and publishes; the message is none, or
// `when_none` when there is no channel now.
boost::asio::awaitable<void> follow_selected(VoiceContext& ctx, const json& selected, ChannelBefore before,
                                             std::optional<std::string> when_none = std::nullopt) {
    co_await apply_channel(ctx, selected);
    report_channel_change(ctx, before.id, before.name);
    publish_overlay(ctx.host, ctx.voice, ctx.voice.channel ? std::nullopt : std::move(when_none));
}

}  // namespace

boost::asio::awaitable<void> first_load(VoiceContext& ctx) {
    // Subscribing comes before asking, so that a channel change made after the answer still
    // arrives as an event.
    co_await subscribe_selection(ctx);
    auto selected = co_await get_selected_channel(ctx);
    if (!selected) co_return;
    // The empty `ChannelBefore` makes a channel found at sign-in count as newly joined.
    co_await follow_selected(ctx, *selected, ChannelBefore());
}

namespace {

constexpr std::size_t max_early_speaking = 16;

// Whether an event that says which channel it is about names another one
// than the channel shown (a late event of the channel left, or one the list
// has nothing to do with). An event that names none is the shown channel's.
bool names_other_channel(const VoiceTracking& v, const json& data) {
    const json* named = storage::json_member(data, "channel_id");
    if (named == nullptr) return false;
    return !named->is_string() || !v.channel || named->get_ref<const std::string&>() != v.channel->id;
}

// Keeps the speaking event of a user not in the list, for when they come.
void keep_early_speaking(VoiceTracking& v, std::string id, bool on) {
    // Dropping the user's older entry first keeps one entry per user and puts the newest last.
    // With 16 other users waiting, the next one pushes out the front entry, which is the oldest.
    std::erase_if(v.early_speaking, [&](const auto& entry) { return entry.first == id; });
    if (v.early_speaking.size() >= max_early_speaking) v.early_speaking.erase(v.early_speaking.begin());
    v.early_speaking.emplace_back(std::move(id), on);
}

// The early speaking mark of a member who just came, taken out of the list.
bool take_early_speaking(VoiceTracking& v, const std::string& id) {
    auto it = std::ranges::find(v.early_speaking, id, &std::pair<std::string, bool>::first);
    if (it == v.early_speaking.end()) return false;
    const bool on = it->second;
    v.early_speaking.erase(it);
    return on;
}

// SPEAKING_START (on) or SPEAKING_STOP. Marks are kept for members; a few
// early ones wait for their member.
void mark_speaking(VoiceContext& ctx, const json& data, bool on) {
    auto& v = ctx.voice;
    if (names_other_channel(v, data)) return;
    auto id = discord_id(data, "user_id", "a speaking event");
    if (!id) return;
    auto it = v.members.find(*id);
    if (it == v.members.end()) {
        if (v.channel) keep_early_speaking(v, std::move(*id), on);
        return;
    }
    v.speaking[*id] = on;
    it->second.speaking = on;
    v.published.changed.push_back(&it->second);
    publish_overlay(ctx.host, v, std::nullopt);
}

// VOICE_STATE_CREATE or VOICE_STATE_UPDATE: a member came or changed.
void update_member(VoiceContext& ctx, const json& data) {
    auto& v = ctx.voice;
    if (names_other_channel(v, data)) return;
    auto parsed = parse_voice_state(data);
    if (!parsed) return;
    if (auto it = v.members.find(parsed->id); it != v.members.end()) {
        parsed->speaking = it->second.speaking;
        if (auto s = v.speaking.find(parsed->id); s != v.speaking.end()) parsed->speaking = s->second;
        it->second = std::move(*parsed);
    } else {
        if (v.in_channel) record(ctx, storage::JoinKind::Join, parsed->id, notice_name(*parsed), channel_name(v));
        // A speaking event that came before the member shows now that the
        // member arrives (of such events the last 16 wait; leaving the
        // channel drops them).
        parsed->speaking = take_early_speaking(v, parsed->id);
        if (parsed->speaking) v.speaking[parsed->id] = true;
        std::string key = parsed->id;
        v.members.emplace(std::move(key), std::move(*parsed));
    }
    v.published.order_stale = true;
    publish_overlay(ctx.host, v, std::nullopt);
}

// VOICE_STATE_DELETE: a member left, or the user left the channel.
boost::asio::awaitable<void> remove_member(VoiceContext& ctx, const json& data) {
    auto& v = ctx.voice;
    auto id = event_user_id(data);
    if (!id) co_return;
    std::optional<discord::overlay::OverlayUser> removed;
    if (auto it = v.members.find(*id); it != v.members.end()) {
        // Moved out before the erase so that the leave notice below can still name the member.
        removed = std::move(it->second);
        v.members.erase(it);
        v.published.order_stale = true;
    }
    v.speaking.erase(*id);
    // `id` holds a value here, so an unset `me_id` never matches. The user's own departure is
    // recorded as "Left voice", not as a member's leave.
    if (id == v.me_id) {
        const ChannelBefore before = channel_before(v);
        co_await leave_channel(ctx);
        report_channel_change(ctx, before.id, before.name);
    } else if (v.in_channel && removed) {
        record(ctx, storage::JoinKind::Leave, removed->id, notice_name(*removed), channel_name(v));
    }
    publish_overlay(ctx.host, v, std::nullopt);
}

// VOICE_CHANNEL_SELECT: the user chose another channel or none; the channel
// now selected is asked for again.
boost::asio::awaitable<void> follow_channel_select(VoiceContext& ctx, const json& data) {
    ChannelBefore before = channel_before(ctx.voice);
    const bool names_channel = storage::json_string_member(data, "channel_id") != nullptr;
    if (names_channel && !discord_id(data, "channel_id", "a channel selection")) co_return;
    if (!names_channel) {
        co_await leave_channel(ctx);
        publish_overlay(ctx.host, ctx.voice, std::string(not_in_voice_text));
    }
    auto selected = co_await get_selected_channel(ctx);
    if (!selected) co_return;
    co_await follow_selected(ctx, *selected, std::move(before), std::string(not_in_voice_text));
}

}  // namespace

boost::asio::awaitable<void> handle_voice_message(VoiceContext& ctx, const json& message) {
    const std::string evt = string_member(message, "evt").value_or("");
    // Stands in for a missing "data" member, so the handlers get a null value; static, so the
    // reference outlives any suspension.
    static const json no_data;
    const json* data_ptr = storage::json_member(message, "data");
    const json& data = data_ptr != nullptr ? *data_ptr : no_data;

    if (evt == "SPEAKING_START" || evt == "SPEAKING_STOP") mark_speaking(ctx, data, evt == "SPEAKING_START");
    else if (evt == "VOICE_STATE_CREATE" || evt == "VOICE_STATE_UPDATE") update_member(ctx, data);
    else if (evt == "VOICE_STATE_DELETE") co_await remove_member(ctx, data);
    else if (evt == "VOICE_CHANNEL_SELECT") co_await follow_channel_select(ctx, data);
}

boost::asio::awaitable<void> handle_command_reply(VoiceContext& ctx, std::string_view sent_cmd, const json& data) {
    auto& v = ctx.voice;
    if (sent_cmd == "SET_USER_VOICE_SETTINGS") {
        auto id = string_member(data, "user_id");
        const json* volume = storage::json_member(data, "volume");
        if (!id || volume == nullptr || !volume->is_number()) co_return;
        auto it = v.members.find(*id);
        double value = volume->get<double>();
        // A volume equal to the stored one, or one for a user not in the list, ends here without a
        // publish.
        if (it == v.members.end() || it->second.volume == value) co_return;
        it->second.volume = value;
        v.published.changed.push_back(&it->second);
        publish_overlay(ctx.host, v, std::nullopt);
        co_return;
    }
    // If the reply names the channel already tracked, its members are loaded again and no move is
    // recorded.
    if (sent_cmd == "GET_SELECTED_VOICE_CHANNEL") co_await follow_selected(ctx, data, channel_before(v));
}

}  // namespace parlo::discord::voice
