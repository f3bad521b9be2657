// The message a later launch sends to the running instance, as a hostile
// local peer may send it. A complete message holds exactly the arguments it
// encodes (it is the one encoding of them); every shorter part of it reads
// as incomplete, so the reader waits for the rest; nothing over the cap is
// ever complete.
#include "fuzz_input.hpp"
#include "app/handover_message.hpp"

using parlo::fuzz::require;
using parlo::app::HandoverReading;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view received = parlo::fuzz::as_text(data, size);
    const HandoverReading reading = parlo::app::read_handover(received);
    if (reading.state != HandoverReading::State::Complete) {
        require(reading.arguments.empty(), "arguments from a message that is not complete");
        return 0;
    }
    require(size <= parlo::app::max_handover_bytes, "a complete message over the cap");
    const auto again = parlo::app::encode_handover(reading.arguments);
    require(again.has_value() && *again == received, "a complete message is not the encoding of its arguments");
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{4}, size / 2, size - 1}) {
        if (cut >= size) continue;
        require(parlo::app::read_handover(received.substr(0, cut)).state == HandoverReading::State::Incomplete,
                "part of a complete message does not read as incomplete");
    }
    return 0;
}
