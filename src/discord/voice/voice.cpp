#include "discord/voice/voice.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "discord/overlay/session_host.hpp"
#include "text/lower_case.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;

std::optional<std::string> string_member(const json& object, std::string_view key) {
    const std::string* s = storage::json_string_member(object, key);
    return s != nullptr ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::string> non_empty_string_member(const json& object, std::string_view key) {
    auto s = string_member(object, key);
    if (s && s->empty()) return std::nullopt;
    return s;
}

bool is_true(const json& object, std::string_view key) {
    const json* v = storage::json_member(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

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

// Drops the channel: unsubscribes its events and forgets its members.
boost::asio::awaitable<void> leave_channel(VoiceContext& ctx) {
    auto& v = ctx.voice;
    if (auto old = std::exchange(v.subscribed_channel, std::nullopt))
        co_await set_channel_subscriptions(ctx, "UNSUBSCRIBE", *old);
    v.members.clear();
    v.speaking.clear();
    v.early_speaking.clear();
    v.channel.reset();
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

}  // namespace

std::optional<discord::overlay::OverlayUser> parse_voice_state(const json& state) {
    const json* user_ptr = storage::json_member(state, "user");
    static const json no_user = json::object();
    const json& user = user_ptr != nullptr ? *user_ptr : no_user;
    auto id = string_member(user, "id");
    if (!id) return std::nullopt;

    discord::overlay::OverlayUser out;
    out.id = std::move(*id);
    out.username = string_member(user, "username").value_or("Unknown");
    if (auto nick = non_empty_string_member(state, "nick")) {
        out.display_name = std::move(*nick);
    } else if (auto global = non_empty_string_member(user, "global_name")) {
        out.display_name = std::move(*global);
    } else {
        out.display_name = out.username;
    }
    out.avatar = non_empty_string_member(user, "avatar");
    out.discriminator = string_member(user, "discriminator").value_or("0");
    const json* inner = storage::json_member(state, "voice_state");
    const json& flags = inner != nullptr && inner->is_object() ? *inner : state;
    out.self_muted = is_true(flags, "self_mute");
    out.self_deafened = is_true(flags, "self_deaf");
    out.server_muted = is_true(flags, "mute");
    out.server_deafened = is_true(flags, "deaf");
    out.bot = is_true(user, "bot");
    const json* volume = storage::json_member(state, "volume");
    out.volume = volume != nullptr && volume->is_number() ? volume->get<double>() : 100.0;
    return out;
}

std::optional<std::string> event_user_id(const json& data) {
    if (const json* user = storage::json_member(data, "user"))
        if (auto id = string_member(*user, "id")) return id;
    return string_member(data, "user_id");
}

std::string notice_name(const discord::overlay::OverlayUser& m) {
    return base::trim_unicode_whitespace(m.display_name).empty() ? m.username : m.display_name;
}

namespace {

// The members in display order: by lower-cased display name, byte by byte.
std::vector<const discord::overlay::OverlayUser*> display_order(const std::unordered_map<std::string, discord::overlay::OverlayUser>& members) {
    std::vector<std::pair<std::string, const discord::overlay::OverlayUser*>> keyed;
    keyed.reserve(members.size());
    for (const auto& [id, m] : members) keyed.emplace_back(text::lower_case(m.display_name), &m);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const discord::overlay::OverlayUser*> out;
    out.reserve(keyed.size());
    for (const auto& [key, m] : keyed) out.push_back(m);
    return out;
}

bool speaking_of(const discord::overlay::OverlayUser& m, const std::unordered_map<std::string, bool>& speaking) {
    auto it = speaking.find(m.id);
    return it != speaking.end() ? it->second : m.speaking;
}

}  // namespace

std::vector<discord::overlay::OverlayUser> sorted_members(const std::unordered_map<std::string, discord::overlay::OverlayUser>& members,
                                        const std::unordered_map<std::string, bool>& speaking) {
    std::vector<discord::overlay::OverlayUser> out;
    for (const discord::overlay::OverlayUser* m : display_order(members)) {
        out.push_back(*m);
        out.back().speaking = speaking_of(*m, speaking);
    }
    return out;
}

void publish_overlay(discord::overlay::SessionHost& host, VoiceTracking& voice, std::optional<std::string> message) {
    // Every member's mark already equals its entry in `speaking` (the
    // tracking keeps them together), so the list is copied as it stands.
    auto& out = voice.published;
    const bool whole = out.order_stale;
    std::vector<std::size_t> rewritten;
    const auto rewrite = [&](std::size_t i) {
        const discord::overlay::OverlayUser& m = *out.order[i];
        if (!out.texts[i].empty() && out.written[i] == m) return;
        out.written[i] = m;
        out.texts[i].clear();
        append_json_text(out.texts[i], m);
        rewritten.push_back(i);
    };
    if (whole) {
        out.order = display_order(voice.members);
        out.order_stale = false;
        out.place.clear();
        for (std::size_t i = 0; i < out.order.size(); ++i) out.place.emplace(out.order[i], i);
        out.written.resize(out.order.size());
        out.texts.resize(out.order.size());
        for (std::size_t i = 0; i < out.order.size(); ++i) rewrite(i);
    } else {
        for (const discord::overlay::OverlayUser* m : out.changed)
            if (auto it = out.place.find(m); it != out.place.end()) rewrite(it->second);
    }
    out.changed.clear();
    const std::size_t count = out.order.size();
    // Under the lock, so that the states reach the pages in the order they
    // were stored, and a change always follows the state it changes.
    auto state = host.overlay().lock();
    if (state->status == discord::overlay::OverlayStatus::Connected || message) state->message = std::move(message);
    if (other_channel(state->channel, voice.channel)) host.voice_channel_changed(voice.channel.has_value());
    state->channel = voice.channel;
    discord::overlay::OverlayPublish published;
    if (whole || state->users.size() != count) {
        // After a sorting, or when a status change emptied the list.
        state->users.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            if (state->users[i] != out.written[i]) state->users[i] = out.written[i];
    } else {
        // Every member kept its place: the pages may get only what changed.
        std::sort(rewritten.begin(), rewritten.end());
        discord::overlay::OverlayChange change;
        change.users.reserve(rewritten.size());
        for (std::size_t i : rewritten) {
            state->users[i] = out.written[i];
            change.users.emplace_back(i, out.texts[i]);
        }
        published.change = std::move(change);
    }
    state->me_id = voice.me_id;
    published.text = to_json_text(*state, out.texts);
    if (published.change) {
        discord::overlay::OverlayState& head = published.change->head;
        head.status = state->status;
        head.message = state->message;
        head.channel = state->channel;
        head.me_id = state->me_id;
    }
    host.broadcast_overlay(std::move(published));
}

boost::asio::awaitable<void> set_channel_subscriptions(VoiceContext& ctx, std::string_view command,
                                                       const std::string& channel_id) {
    for (std::string_view evt : channel_events) {
        (void)co_await ctx.commands.command(channel_event_payload(command, evt, channel_id), ctx.command_deadline);
    }
}

boost::asio::awaitable<void> apply_channel(VoiceContext& ctx, const json& data) {
    auto& v = ctx.voice;
    if (data.is_null()) {
        co_await leave_channel(ctx);
        co_return;
    }
    auto id = string_member(data, "id");
    if (!id) co_return;
    std::string name = string_member(data, "name").value_or("Voice channel");

    if (v.subscribed_channel != id) {
        if (auto old = std::exchange(v.subscribed_channel, std::nullopt))
            co_await set_channel_subscriptions(ctx, "UNSUBSCRIBE", *old);
        co_await set_channel_subscriptions(ctx, "SUBSCRIBE", *id);
        v.subscribed_channel = *id;
    }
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

boost::asio::awaitable<void> first_load(VoiceContext& ctx) {
    (void)co_await ctx.commands.command(subscribe_selection_payload(), ctx.command_deadline);
    auto selected = co_await ctx.commands.command(get_selected_channel_payload(), ctx.command_deadline);
    if (!selected) co_return;
    co_await apply_channel(ctx, *selected);
    report_channel_change(ctx, std::nullopt, std::nullopt);
    publish_overlay(ctx.host, ctx.voice, std::nullopt);
}

namespace {

constexpr std::size_t max_early_speaking = 16;

// Keeps the speaking event of a user not in the list, for when they come.
void keep_early_speaking(VoiceTracking& v, std::string id, bool on) {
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
    auto id = string_member(data, "user_id");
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
    auto parsed = parse_voice_state(data);
    if (!parsed) return;
    if (auto it = v.members.find(parsed->id); it != v.members.end()) {
        parsed->speaking = it->second.speaking;
        if (auto s = v.speaking.find(parsed->id); s != v.speaking.end()) parsed->speaking = s->second;
        it->second = std::move(*parsed);
    } else {
        if (v.in_channel) record(ctx, storage::JoinKind::Join, parsed->id, notice_name(*parsed), channel_name(v));
        // A speaking event that came before the member shows at once.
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
        removed = std::move(it->second);
        v.members.erase(it);
        v.published.order_stale = true;
    }
    v.speaking.erase(*id);
    if (id == v.me_id) {
        auto previous_id = v.subscribed_channel;
        auto previous_name = channel_name(v);
        co_await leave_channel(ctx);
        report_channel_change(ctx, previous_id, previous_name);
    } else if (v.in_channel && removed) {
        record(ctx, storage::JoinKind::Leave, removed->id, notice_name(*removed), channel_name(v));
    }
    publish_overlay(ctx.host, v, std::nullopt);
}

// VOICE_CHANNEL_SELECT: the user chose another channel or none; the channel
// now selected is asked for again.
boost::asio::awaitable<void> follow_channel_select(VoiceContext& ctx, const json& data) {
    auto& v = ctx.voice;
    auto previous_id = v.subscribed_channel;
    auto previous_name = channel_name(v);
    if (!string_member(data, "channel_id")) {
        co_await leave_channel(ctx);
        publish_overlay(ctx.host, v, std::string(not_in_voice_text));
    }
    auto selected = co_await ctx.commands.command(get_selected_channel_payload(), ctx.command_deadline);
    if (!selected) co_return;
    co_await apply_channel(ctx, *selected);
    report_channel_change(ctx, previous_id, previous_name);
    publish_overlay(ctx.host, v, v.channel ? std::nullopt : std::optional<std::string>(std::string(not_in_voice_text)));
}

}  // namespace

boost::asio::awaitable<void> handle_voice_message(VoiceContext& ctx, const json& message) {
    const std::string evt = string_member(message, "evt").value_or("");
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
        if (it == v.members.end() || it->second.volume == value) co_return;
        it->second.volume = value;
        v.published.changed.push_back(&it->second);
        publish_overlay(ctx.host, v, std::nullopt);
        co_return;
    }
    if (sent_cmd == "GET_SELECTED_VOICE_CHANNEL") {
        auto previous_id = v.subscribed_channel;
        auto previous_name = channel_name(v);
        co_await apply_channel(ctx, data);
        report_channel_change(ctx, previous_id, previous_name);
        publish_overlay(ctx.host, v, std::nullopt);
    }
}

}  // namespace parlo::discord::voice
