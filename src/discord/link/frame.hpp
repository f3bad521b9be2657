#pragma once
// The frames of Discord's IPC link: an 8-byte little-endian header (opcode,
// payload length) followed by the payload, a UTF-8 JSON text or nothing.
// Everything here is pure and synchronous so the receive path can be tested
// and measured without a pipe.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace parlo::discord::link {

enum class IpcOpcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

inline constexpr std::size_t frame_header_size = 8;
// The largest payload accepted on receipt (16 MiB); outgoing frames have no limit.
inline constexpr std::size_t max_frame_payload = 16u * 1024u * 1024u;

// "HANDSHAKE", "FRAME", "CLOSE", "PING", "PONG" or "UNKNOWN".
std::string_view opcode_name(std::uint32_t opcode);

// Header and payload in one buffer, ready for one write.
std::string encode_frame(std::uint32_t opcode, std::string_view payload);
inline std::string encode_frame(IpcOpcode opcode, std::string_view payload) {
    return encode_frame(static_cast<std::uint32_t>(opcode), payload);
}

// {"client_id":"<id>","v":1}, compact, keys in ascending order.
std::string handshake_payload(std::string_view client_id);

struct Frame {
    std::uint32_t opcode = 0;
    std::string payload;
};

// Bytes read from the link and not yet cut into frames. One growing buffer:
// reads are appended at the back and frames are cut from the front, so a frame
// spread over many reads, or many frames in one read, cost one append each and
// one copy of the payload.
class FrameBuffer {
public:
    void append(const char* data, std::size_t n);

    // The next whole frame, nothing when more bytes are needed, or the error
    // "Discord IPC frame too large (N bytes)" when the header announces more
    // than 16 MiB. An oversized header stays at the front, so every later cut
    // fails the same way.
    base::Result<std::optional<Frame>> cut();

    std::size_t size() const { return data_.size() - start_; }

private:
    std::vector<char> data_;
    std::size_t start_ = 0;  // bytes before this offset are already cut
};

// What a CLOSE payload says: its integer "code" and its "message" (trimmed,
// control characters escaped; empty when missing). An empty payload, or one
// that is not a JSON object, says nothing.
struct CloseFrame {
    std::optional<std::int64_t> code;
    std::string message;
};
CloseFrame parse_close(std::string_view payload);

// The tail of the "Discord closed the IPC connection" text for a CLOSE payload:
// " (close code C: M)", " (close code C)", " (M)" or nothing.
std::string close_details(std::string_view payload);

// The name used in logs for the "cmd" or "evt" member of a received payload:
// one of the names the program knows, "other" for any other string, "-" when
// the member is missing or not a string (or the payload was not JSON).
std::string_view log_name(const nlohmann::json& payload, const char* member);

}  // namespace parlo::discord::link
