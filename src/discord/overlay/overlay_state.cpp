/*
 * Turns overlay states into JSON, either as an ordered_json tree or straight as text. For a whole
 * state both ways must give the same keys in the same order, so a field added to one has to be
 * added to the other. state_text writes the frame shared by the three to_json_text overloads, and
 * each hands it a callback that fills the "users" array: from the members, from member texts
 * written earlier, or from [place, member] pairs. fold joins two successive changes into one, so
 * that a single text can carry both.
 */
#include "discord/overlay/overlay_state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace parlo::discord::overlay {

std::string_view status_text(OverlayStatus status) {
    switch (status) {
        case OverlayStatus::Idle: return "idle";
        case OverlayStatus::Connecting: return "connecting";
        case OverlayStatus::WaitingDiscord: return "waiting-discord";
        case OverlayStatus::Authorizing: return "authorizing";
        case OverlayStatus::Connected: return "connected";
        case OverlayStatus::Error: return "error";
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // still warn when a new status is missing above.
    return "idle";
}

// ordered_json keeps keys in the order they are inserted, so the order of these assignments is the
// order in the text.
nlohmann::ordered_json to_json(const OverlayUser& user) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = user.id;
    out["username"] = user.username;
    out["display_name"] = user.display_name;
    out["avatar"] = user.avatar ? nlohmann::ordered_json(*user.avatar) : nlohmann::ordered_json(nullptr);
    out["discriminator"] = user.discriminator;
    out["speaking"] = user.speaking;
    out["self_muted"] = user.self_muted;
    out["self_deafened"] = user.self_deafened;
    out["server_muted"] = user.server_muted;
    out["server_deafened"] = user.server_deafened;
    out["bot"] = user.bot;
    // JSON has no NaN or infinity. Storing null makes the tree itself hold null, not a number that
    // only turns into null when dumped.
    out["volume"] = std::isfinite(user.volume) ? nlohmann::ordered_json(user.volume) : nlohmann::ordered_json(nullptr);
    return out;
}

nlohmann::ordered_json to_json(const OverlayChannel& channel) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = channel.id;
    out["name"] = channel.name;
    return out;
}

nlohmann::ordered_json to_json(const OverlayState& state) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = std::string(status_text(state.status));
    out["message"] = state.message ? nlohmann::ordered_json(*state.message) : nlohmann::ordered_json(nullptr);
    out["channel"] = state.channel ? to_json(*state.channel) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json users = nlohmann::ordered_json::array();
    for (const auto& u : state.users) users.push_back(to_json(u));
    out["users"] = std::move(users);
    out["me_id"] = state.me_id ? nlohmann::ordered_json(*state.me_id) : nlohmann::ordered_json(nullptr);
    return out;
}

namespace {

using namespace std::string_view_literals;

void put_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters without this cast.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void put_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) put_string(out, *text);
    else out.append("null"sv);
}

void put_bool(std::string& out, bool value) { out.append(value ? "true"sv : "false"sv); }

void put_number(std::string& out, double value) {
    // Gives the same null as to_json does for such a volume.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // A whole number below 10^15 (a volume mostly is one) is its digits and
    // ".0", as the JSON library writes it; any other number is written by the
    // library itself, so both texts agree byte for byte (0.0005 and 100000.0,
    // not 5e-04 and 1e+05).
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        // signbit also catches negative zero, which a test for value < 0 would miss: -0.0 is
        // written as "-0.0".
        if (std::signbit(value)) out += '-';
        char buf[24];
        // Below 10^15 the value fits an int64 exactly and has at most 15 digits, so to_chars
        // cannot run out of the 24 bytes and its error code needs no check. 100.0 gives the digits
        // 100, then ".0" follows.
        const auto digits = static_cast<std::int64_t>(std::fabs(value));
        const auto end = std::to_chars(buf, buf + sizeof buf, digits).ptr;
        out.append(buf, static_cast<std::size_t>(end - buf));
        out.append(".0"sv);
        return;
    }
    out += nlohmann::json(value).dump();
}

}  // namespace

// The comma before each later key is part of that key's literal, so a new field needs its own
// leading comma. The keys are plain ASCII and skip put_string; the strings from the user must go
// through it.
void append_json_text(std::string& out, const OverlayUser& u) {
    out.append("{\"id\":"sv);
    put_string(out, u.id);
    out.append(",\"username\":"sv);
    put_string(out, u.username);
    out.append(",\"display_name\":"sv);
    put_string(out, u.display_name);
    out.append(",\"avatar\":"sv);
    put_optional(out, u.avatar);
    out.append(",\"discriminator\":"sv);
    put_string(out, u.discriminator);
    out.append(",\"speaking\":"sv);
    put_bool(out, u.speaking);
    out.append(",\"self_muted\":"sv);
    put_bool(out, u.self_muted);
    out.append(",\"self_deafened\":"sv);
    put_bool(out, u.self_deafened);
    out.append(",\"server_muted\":"sv);
    put_bool(out, u.server_muted);
    out.append(",\"server_deafened\":"sv);
    put_bool(out, u.server_deafened);
    out.append(",\"bot\":"sv);
    put_bool(out, u.bot);
    out.append(",\"volume\":"sv);
    put_number(out, u.volume);
    out += '}';
}

namespace {

// Writes the state around its members' list; `put_users` appends the
// members' objects, separated by commas.
template <typename PutUsers>
std::string state_text(const OverlayState& state, std::size_t users_size, PutUsers put_users) {
    std::string out;
    out.reserve(128 + users_size);
    out.append("{\"status\":\""sv);
    // Written without escaping, as status_text returns only lower-case letters and hyphens.
    out += status_text(state.status);
    out.append("\",\"message\":"sv);
    put_optional(out, state.message);
    out.append(",\"channel\":"sv);
    if (state.channel) {
        out.append("{\"id\":"sv);
        put_string(out, state.channel->id);
        out.append(",\"name\":"sv);
        put_string(out, state.channel->name);
        out += '}';
    } else {
        out.append("null"sv);
    }
    out.append(",\"users\":["sv);
    put_users(out);
    out.append("],\"me_id\":"sv);
    put_optional(out, state.me_id);
    out += '}';
    return out;
}

}  // namespace

std::string to_json_text(const OverlayState& state) {
    // 300 bytes per member is an estimate; longer names just make the string grow.
    return state_text(state, state.users.size() * 300, [&](std::string& out) {
        for (std::size_t i = 0; i < state.users.size(); ++i) {
            if (i > 0) out += ',';
            append_json_text(out, state.users[i]);
        }
    });
}

std::string to_json_text(const OverlayState& state, std::span<const std::string> user_texts) {
    // Starts at one byte per entry to make room for the commas.
    std::size_t size = user_texts.size();
    for (const auto& text : user_texts) size += text.size();
    return state_text(state, size, [&](std::string& out) {
        for (std::size_t i = 0; i < user_texts.size(); ++i) {
            if (i > 0) out += ',';
            // Inserted as it is, so each entry must already be a complete JSON object. Nothing
            // here compares the number of entries with state.users.
            out += user_texts[i];
        }
    });
}

std::string to_json_text(const OverlayChange& change) {
    std::size_t size = 0;
    // 24 bytes cover what surrounds a member's text: two brackets, the inner comma, the comma
    // between pairs and up to 20 digits of a 64-bit place.
    for (const auto& [place, text] : change.users) size += text.size() + 24;
    return state_text(change.head, size, [&](std::string& out) {
        for (std::size_t i = 0; i < change.users.size(); ++i) {
            if (i > 0) out += ',';
            out += '[';
            // A member at place 2 comes out as [2,{...}], which tells the reader which entry of
            // its list to replace.
            out += std::to_string(change.users[i].first);
            out += ',';
            out += change.users[i].second;
            out += ']';
        }
    });
}

// Merges two lists sorted by place in one pass. With places 1 and 3 in `into` and 3 and 5 in
// `later`, the result is 1 from `into`, then 3 and 5 from `later`. Both lists must be ascending
// without repeats, or the result is not either. The head is replaced whole, so a message or
// channel that `later` lacks is gone afterwards.
void fold(OverlayChange& into, OverlayChange later) {
    into.head = std::move(later.head);
    std::vector<std::pair<std::size_t, std::string>> merged;
    merged.reserve(into.users.size() + later.users.size());
    auto a = into.users.begin();
    auto b = later.users.begin();
    while (a != into.users.end() || b != later.users.end()) {
        // Takes the older entry only when its place is strictly smaller or `later` is used up; a
        // tie goes to the other branch.
        if (b == later.users.end() || (a != into.users.end() && a->first < b->first)) {
            merged.push_back(std::move(*a++));
        } else {
            // Both name this place: the older text is dropped, so that the place appears once.
            if (a != into.users.end() && a->first == b->first) ++a;
            merged.push_back(std::move(*b++));
        }
    }
    into.users = std::move(merged);
}

}  // namespace parlo::discord::overlay
