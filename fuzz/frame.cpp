// The IPC frame decoder on a byte stream from Discord's pipe. The first byte
// picks how the stream is cut into reads; the rest is the stream. Cutting
// frames from the whole stream at once and from those reads must give the
// same frames and the same error. Each frame's payload then goes where the
// link sends it: JSON for HANDSHAKE and FRAME, the close details for CLOSE.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "discord/link/frame.hpp"
#include "storage/json_file.hpp"
#include "fuzz_input.hpp"

namespace {

using parlo::discord::link::Frame;
using parlo::discord::link::FrameBuffer;

struct Outcome {
    std::vector<Frame> frames;
    std::optional<std::string> error;
    std::size_t left = 0;
};

// Cuts every whole frame now in the buffer; false once a cut failed.
bool cut_all(FrameBuffer& buffer, Outcome& out) {
    for (;;) {
        auto cut = buffer.cut();
        if (!cut) {
            out.error = cut.error().chain();
            return false;
        }
        if (!*cut) return true;
        out.frames.push_back(std::move(**cut));
    }
}

Outcome whole(std::string_view stream) {
    Outcome out;
    FrameBuffer buffer;
    buffer.append(stream.data(), stream.size());
    cut_all(buffer, out);
    out.left = buffer.size();
    return out;
}

Outcome in_reads(std::string_view stream, std::uint8_t seed) {
    Outcome out;
    FrameBuffer buffer;
    std::uint32_t state = 0x9E3779B9u ^ seed;
    const std::size_t largest = std::size_t{2} << (seed % 21);  // 2 bytes .. 2 MiB per read
    const std::size_t smallest = stream.size() / 4096 + 1;       // at most ~4096 reads
    while (!stream.empty()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::size_t n = std::max<std::size_t>(smallest, 1 + state % largest);
        n = std::min(n, stream.size());
        buffer.append(stream.data(), n);
        stream.remove_prefix(n);
        if (!cut_all(buffer, out)) break;
    }
    out.left = buffer.size();
    return out;
}

void use_payload(const Frame& frame) {
    using parlo::discord::link::IpcOpcode;
    (void)parlo::discord::link::opcode_name(frame.opcode);
    if (frame.opcode == static_cast<std::uint32_t>(IpcOpcode::close)) {
        (void)parlo::discord::link::close_details(frame.payload);
        return;
    }
    if (frame.opcode != static_cast<std::uint32_t>(IpcOpcode::frame) &&
        frame.opcode != static_cast<std::uint32_t>(IpcOpcode::handshake))
        return;
    const nlohmann::json parsed = parlo::storage::parse_json(frame.payload).value_or(nlohmann::json());
    (void)parlo::discord::link::log_name(parsed, "cmd");
    (void)parlo::discord::link::log_name(parsed, "evt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using parlo::fuzz::require;
    if (size == 0) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view stream = parlo::fuzz::as_text(data + 1, size - 1);

    Outcome a = whole(stream);
    Outcome b = in_reads(stream, seed);
    require(a.frames.size() == b.frames.size(), "whole and chunked give different frame counts");
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        require(a.frames[i].opcode == b.frames[i].opcode && a.frames[i].payload == b.frames[i].payload,
                "whole and chunked give different frames");
    require(a.error == b.error, "whole and chunked end differently");
    if (!a.error) require(a.left == b.left, "whole and chunked leave different bytes");

    // Re-encoding the frames gives back the stream they were cut from.
    std::string again;
    for (const Frame& f : a.frames) again += parlo::discord::link::encode_frame(f.opcode, f.payload);
    require(stream.substr(0, again.size()) == again, "frames do not re-encode to their bytes");

    for (const Frame& f : a.frames) use_payload(f);
    return 0;
}
