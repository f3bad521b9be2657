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
    if (whole) {
        out.order = display_order(voice.members);
        out.order_stale = false;
        out.place.clear();
        for (std::size_t i = 0; i < out.order.size(); ++i) out.place.emplace(out.order[i], i);
    }
    {
        auto state = host.overlay().lock();
        if (state->status == discord::overlay::OverlayStatus::Connected || message) state->message = std::move(message);
        if (other_channel(state->channel, voice.channel)) host.voice_channel_changed(voice.channel.has_value());
        state->channel = voice.channel;
        const std::size_t count = out.order.size();
        if (whole || state->users.size() != count) {
            // After a sorting, or when a status change emptied the list.
            state->users.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                if (state->users[i] != *out.order[i]) state->users[i] = *out.order[i];
        } else {
            // Every member kept its place: only those changed are copied.
            for (const discord::overlay::OverlayUser* m : out.changed)
                if (auto it = out.place.find(m); it != out.place.end()) state->users[it->second] = *m;
        }
        state->me_id = voice.me_id;
    }
    out.changed.clear();
    host.overlay_changed();
}

}  // namespace parlo::discord::voice
