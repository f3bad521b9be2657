/*
 * Packs a launch's argument list into one length-prefixed byte string and unpacks it from however
 * much has arrived. Both directions share the big-endian word helpers and the same size cap. The
 * reader keeps nothing between calls, so the caller passes everything received so far each time.
 */
#include "app/handover_message.hpp"

#include <cstdint>

namespace parlo::app {
namespace {

constexpr std::size_t word = 4;

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads four bytes unchecked, so callers test the size first. The cast to unsigned char stops a
// byte such as 0xFF from sign-extending over the higher bits.
std::uint32_t get_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < word; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

std::optional<std::string> encode_handover(const std::vector<std::string>& arguments) {
    // Starts at 8 for the two header words. A single argument "abc" adds 7, making 15 in total and
    // a payload length of 11.
    std::size_t size = 2 * word;
    for (const std::string& a : arguments) {
        size += word + a.size();
        if (size > max_handover_bytes) return std::nullopt;
    }
    std::string out;
    out.reserve(size);
    put_u32(out, static_cast<std::uint32_t>(size - word));
    put_u32(out, static_cast<std::uint32_t>(arguments.size()));
    for (const std::string& a : arguments) {
        put_u32(out, static_cast<std::uint32_t>(a.size()));
        out += a;
    }
    return out;
}

HandoverReading read_handover(std::string_view received) {
    using State = HandoverReading::State;
    if (received.size() < word) return {};
    const std::uint64_t payload_size = get_u32(received);
    // The cap includes the length word itself. Checking it before the arrival test refuses an
    // oversized message after its first four bytes.
    if (payload_size > max_handover_bytes - word) return {State::Invalid, {}};
    if (received.size() < word + payload_size) return {};
    if (received.size() > word + payload_size) return {State::Invalid, {}};

    std::string_view payload = received.substr(word);
    if (payload.size() < word) return {State::Invalid, {}};
    const std::uint32_t count = get_u32(payload);
    payload.remove_prefix(word);
    // Every argument takes at least its length word: a count the payload
    // cannot hold is refused before anything is reserved.
    if (count > payload.size() / word) return {State::Invalid, {}};
    HandoverReading out{State::Complete, {}};
    out.arguments.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.size() < word) return {State::Invalid, {}};
        const std::uint32_t length = get_u32(payload);
        payload.remove_prefix(word);
        if (length > payload.size()) return {State::Invalid, {}};
        out.arguments.emplace_back(payload.substr(0, length));
        payload.remove_prefix(length);
    }
    if (!payload.empty()) return {State::Invalid, {}};
    return out;
}

}  // namespace parlo::app
