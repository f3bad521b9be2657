#include "discord/voice/publish.hpp"

#include <algorithm>
#include <utility>

#include "discord/voice/voice.hpp"
#include "text/lower_case.hpp"

namespace parlo::discord::voice {

std::vector<const discord::overlay::OverlayUser*> display_order(
    const std::unordered_map<std::string, discord::overlay::OverlayUser>& members) {
    std::vector<std::pair<std::string, const discord::overlay::OverlayUser*>> keyed;
    keyed.reserve(members.size());
    for (const auto& [id, m] : members) keyed.emplace_back(text::lower_case(m.display_name), &m);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const discord::overlay::OverlayUser*> out;
    out.reserve(keyed.size());
    for (const auto& [key, m] : keyed) out.push_back(m);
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

}  // namespace parlo::discord::voice
