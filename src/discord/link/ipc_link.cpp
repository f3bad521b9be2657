/*
 * Runs the IPC link over one pipe. read cuts frames out of rx_buffer_ and passes each to handle,
 * going back to the pipe only when no whole frame is left. send and the PONG that handle writes
 * both go through put, which queues bytes in unsent_ and drains it from the front. Two puts must
 * not overlap, because appending to unsent_ can move the memory that a pending write still uses.
 */
#include "discord/link/ipc_link.hpp"

#include <algorithm>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

#include "discord/link/close_codes.hpp"
#include "discord/link/read_race.hpp"
#include "storage/json_file.hpp"
#include "logging/log.hpp"

namespace parlo::discord::link {

namespace {

constexpr std::string_view write_timed_out_text = "Discord stopped reading the IPC pipe";

// Writes the front of `bytes` until it is empty, `deadline` passes or the
// write fails; what went out is taken off the front.
asio::awaitable<base::Status> write_front(IpcStream& pipe, std::string& bytes, Deadline deadline) {
    while (!bytes.empty()) {
        auto put = co_await write_some_until(pipe, asio::buffer(bytes), deadline);
        // A write may take only part: if 30 of 100 bytes go out, the other 70 stay for the next
        // round or, in put, for the next call.
        bytes.erase(0, put.bytes);
        // Tested before the deadline and the error, so a write that finished just as time ran out
        // counts as a success.
        if (bytes.empty()) break;
        if (put.deadline_passed)
            co_return base::fail(std::string(write_timed_out_text) + " (nothing more went out in " +
                                 std::to_string(write_time_limit.count()) + " s)");
        if (put.error == asio::error::operation_aborted) co_return base::fail("writing to Discord was abandoned");
        if (put.error) co_return base::fail(put.error.message());
    }
    co_return base::Status{};
}

}  // namespace

asio::awaitable<base::Status> write_frame(IpcStream& pipe, std::uint32_t opcode, std::string_view payload,
                                          Deadline deadline) {
    // The frame is local, so whatever a failed write leaves over is lost and the peer may be
    // holding half a frame. IpcLink uses put instead, which keeps the rest.
    std::string frame = encode_frame(opcode, payload);
    co_return co_await write_front(pipe, frame, deadline);
}

// The read chunk sits on the heap to keep the link object small. One chunk serves every read, as
// its bytes are copied into rx_buffer_ before the next.
IpcLink::IpcLink(std::unique_ptr<IpcStream> pipe, std::string pipe_name)
    : pipe_(std::move(pipe)),
      pipe_name_(std::move(pipe_name)),
      read_chunk_(std::make_unique<std::array<char, ipc_read_chunk_size>>()) {}

asio::awaitable<base::Status> IpcLink::put(std::string_view frame, Deadline deadline) {
    // If an earlier 60-byte frame stopped after 20 bytes, its last 40 go out ahead of this one. A
    // frame whose send failed also stays queued and can still go out with the next put.
    unsent_ += frame;
    co_return co_await write_front(*pipe_, unsent_, deadline);
}

asio::awaitable<base::Status> IpcLink::send(const json& value) {
    auto written = co_await put(encode_frame(IpcOpcode::frame, value.dump()), Clock::now() + write_time_limit);
    co_return with_context(std::move(written), "sending Discord IPC frame");
}

// Only failures of the pipe itself get this context; a CLOSE, an oversized frame and a cancelled
// read come back without it.
base::Result<Received> IpcLink::read_failed(base::Error error) const {
    return fail(std::move(error).context("reading Discord IPC frame from " + pipe_name_));
}

asio::awaitable<base::Result<Received>> IpcLink::read(Deadline deadline) {
    for (;;) {
        // A cancelled reader takes nothing out of the buffer: what it would
        // return could never reach its caller.
        // Checked in place: awaiting a helper coroutine would itself throw.
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return fail(read_abandoned());

        // Several frames can arrive in one read, so the buffer is emptied before the pipe is
        // touched again, even if the deadline has passed.
        auto cut = rx_buffer_.cut();
        if (!cut) co_return fail(std::move(cut.error()));
        if (*cut) {
            auto handled = co_await handle(std::move(**cut), deadline);
            if (!handled) co_return fail(std::move(handled.error()));
            // An empty result means the frame held nothing for the caller, as with a PING, so the
            // loop goes on to the next one.
            if (*handled) co_return Received::message(std::move(**handled));
            continue;
        }

        auto got = co_await read_some_until(*pipe_, asio::buffer(*read_chunk_), deadline);
        // Bytes are kept even when an error or the deadline came with them.
        if (got.bytes > 0) {
            rx_buffer_.append(read_chunk_->data(), got.bytes);
            PARLO_DEBUG(log_target, "IPC read " + std::to_string(got.bytes) + " bytes from " + pipe_name_ +
                                        " (buffered=" + std::to_string(rx_buffer_.size()) + ")");
            continue;  // cut first; a whole frame wins over the deadline
        }
        if (got.error == asio::error::eof)
            co_return read_failed(base::Error("Discord closed the IPC pipe (" + pipe_name_ + ")"));
        // An aborted read is left to the two lines below: with the deadline passed it is a
        // timeout, otherwise the reader was cancelled.
        if (got.error && got.error != asio::error::operation_aborted)
            co_return read_failed(base::Error(got.error.message()).context("reading Discord IPC pipe"));
        if (got.deadline_passed) co_return Received::timed_out();
        if (got.error) co_return fail(read_abandoned());
    }
}

asio::awaitable<base::Result<std::optional<json>>> IpcLink::handle(Frame frame, Deadline deadline) {
    if (logging::enabled(logging::Level::Debug)) {
        // This extra parse serves only the log. Bad JSON becomes a null value here and is reported
        // by the switch below.
        const json parsed = storage::parse_json(frame.payload).value_or(json());
        PARLO_DEBUG(log_target, "IPC recv opcode=" + std::to_string(frame.opcode) + " (" +
                                    std::string(opcode_name(frame.opcode)) +
                                    ") bytes=" + std::to_string(frame.payload.size()) +
                                    " cmd=" + std::string(log_name(parsed, "cmd")) +
                                    " evt=" + std::string(log_name(parsed, "evt")));
    }
    switch (frame.opcode) {
        case static_cast<std::uint32_t>(IpcOpcode::handshake):
        case static_cast<std::uint32_t>(IpcOpcode::frame): {
            // Empty text is not valid JSON, and parsing it would end the read with an error.
            if (frame.payload.empty()) co_return std::optional<json>{};
            auto parsed = storage::parse_json(frame.payload);
            // The bad frame has already been cut from the buffer, so a later read would start at
            // the frame after it.
            if (!parsed) co_return base::fail(std::move(parsed.error()).context("parsing Discord IPC JSON"));
            co_return std::move(*parsed);
        }
        case static_cast<std::uint32_t>(IpcOpcode::close):
            co_return base::fail(closed_by_discord(parse_close(frame.payload).code,
                                                   "Discord closed the IPC connection" + close_details(frame.payload),
                                                   default_rpc_origin));
        // The answer echoes the PING's payload. It gets the shorter of the reader's remaining time
        // and the usual write limit.
        case static_cast<std::uint32_t>(IpcOpcode::ping): {
            // A PONG given up halfway (the reader's deadline, a cancelled
            // reader, a peer that stopped reading) is finished before the
            // next frame goes out.
            (void)co_await put(encode_frame(IpcOpcode::pong, frame.payload),
                               std::min(deadline, Clock::now() + write_time_limit));
            co_return std::optional<json>{};  // a failed PONG is not the reader's problem
        }
        case static_cast<std::uint32_t>(IpcOpcode::pong):
            co_return std::optional<json>{};
        // Skipping is possible because the frame was cut by its length, which leaves the buffer at
        // the next header.
        default:
            PARLO_WARN(log_target, "ignored unknown Discord IPC opcode " + std::to_string(frame.opcode));
            co_return std::optional<json>{};
    }
}

}  // namespace parlo::discord::link
