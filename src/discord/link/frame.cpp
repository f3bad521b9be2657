/*
 * Builds outgoing IPC frames and takes incoming bytes apart again. FrameBuffer collects what each
 * read delivers and hands out whole frames; the payload of a CLOSE then goes through parse_close,
 * whose result close_details words for an error. The header's byte order is set in put_u32 and
 * get_u32, which must stay mirror images.
 */
#include "discord/link/frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.hpp"
#include "storage/json_file.hpp"

namespace parlo::discord::link {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
    // Shifting out the low byte first gives the same bytes on any host: 258 is sent as 02 01 00
    // 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    // Without the unsigned cast a byte such as 0x80 could be sign-extended and set all the higher
    // bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::string_view opcode_name(std::uint32_t opcode) {
    static constexpr std::array<std::string_view, 5> names{"HANDSHAKE", "FRAME", "CLOSE", "PING", "PONG"};
    return opcode < names.size() ? names[opcode] : "UNKNOWN";
}

std::string encode_frame(std::uint32_t opcode, std::string_view payload) {
    std::string out;
    out.reserve(frame_header_size + payload.size());
    put_u32(out, opcode);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

std::string handshake_payload(std::string_view client_id) {
    nlohmann::json j{{"v", 1}, {"client_id", std::string(client_id)}};
    return j.dump();
}

void FrameBuffer::append(const char* data, std::size_t n) {
    // The slide waits for half the buffer so that it never moves more than was cut: with 100 bytes
    // held and 60 cut it moves 40, with 30 cut it moves none.
    if (start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    } else if (start_ > 0 && start_ >= data_.size() / 2) {
        // Slide the unread tail to the front once half the buffer is cut.
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    data_.insert(data_.end(), data, data + n);
}

base::Result<std::optional<Frame>> FrameBuffer::cut() {
    if (size() < frame_header_size) return std::optional<Frame>{};
    const char* head = data_.data() + start_;
    std::uint32_t length = get_u32(head + 4);
    // Checked before waiting for the payload, so a header alone is enough to refuse a frame and
    // the buffer does not grow towards the announced length.
    if (length > max_frame_payload)
        return base::fail("Discord IPC frame too large (" + std::to_string(length) + " bytes)");
    // Nothing is consumed until the frame is whole: a length of 100 needs 108 bytes, and with 60
    // buffered the header is simply read again at the next cut.
    if (size() < frame_header_size + length) return std::optional<Frame>{};
    // The payload is copied out before the offset moves or the buffer is cleared, since head
    // points into data_.
    Frame frame{get_u32(head), std::string(head + frame_header_size, length)};
    start_ += frame_header_size + length;
    if (start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    }
    return frame;
}

CloseFrame parse_close(std::string_view payload) {
    CloseFrame close;
    if (payload.empty()) return close;
    auto parsed = storage::parse_json(payload);
    if (!parsed || !parsed->is_object()) return close;
    const nlohmann::json& j = *parsed;
    // A code sent as a string or as 4000.0 is not an integer and leaves the field unset.
    if (auto it = j.find("code"); it != j.end() && it->is_number_integer()) close.code = it->get<std::int64_t>();
    if (const std::string* m = storage::json_string_member(j, "message"))
        close.message = base::escape_controls(trim(*m));  // Discord's words, shown and logged
    return close;
}

std::string close_details(std::string_view payload) {
    const CloseFrame close = parse_close(payload);
    if (close.code && !close.message.empty())
        return " (close code " + std::to_string(*close.code) + ": " + close.message + ")";
    if (close.code) return " (close code " + std::to_string(*close.code) + ")";
    if (!close.message.empty()) return " (" + close.message + ")";
    return {};
}

std::string_view log_name(const nlohmann::json& payload, const char* member) {
    static constexpr std::array<std::string_view, 14> known{
        "READY", "ERROR", "DISPATCH", "AUTHORIZE", "AUTHENTICATE", "SUBSCRIBE", "UNSUBSCRIBE",
        "GET_SELECTED_VOICE_CHANNEL", "VOICE_CHANNEL_SELECT", "VOICE_STATE_CREATE", "VOICE_STATE_UPDATE",
        "VOICE_STATE_DELETE", "SPEAKING_START", "SPEAKING_STOP"};
    // The result views a literal, not the payload, so it outlives the payload and no unknown text
    // reaches the log.
    const std::string* s = storage::json_string_member(payload, member);
    if (s == nullptr) return "-";
    auto found = std::find(known.begin(), known.end(), *s);
    return found != known.end() ? *found : std::string_view("other");
}

}  // namespace parlo::discord::link
