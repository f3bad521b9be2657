#pragma once
// The message a later launch sends to the running instance: its arguments,
// length-checked so that a peer can never make the reader allocate more than
// what it actually received, and never more than max_handover_bytes.
//
//   u32 payload length P (big-endian), then P bytes of payload:
//   u32 argument count N, then N times: u32 length L, L bytes of the argument
//
// The running instance answers a complete, well-formed message with the one
// byte handover_ack.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::app {

// Launch arguments are small; anything bigger is not a Parlo launch.
inline constexpr std::size_t max_handover_bytes = 64 * 1024;
inline constexpr char handover_ack = '\x06';

// The message for `arguments`; none when it would not fit max_handover_bytes.
std::optional<std::string> encode_handover(const std::vector<std::string>& arguments);

struct HandoverReading {
    enum class State { Incomplete, Complete, Invalid };
    State state = State::Incomplete;
    std::vector<std::string> arguments;  // only when Complete
};

// Reads what has arrived so far: Incomplete until the whole message is there;
// Invalid for a message over the cap, bytes past its end, or counts and
// lengths that do not add up to the payload.
HandoverReading read_handover(std::string_view received);

}  // namespace parlo::app
