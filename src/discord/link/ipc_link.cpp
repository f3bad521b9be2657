/*
 * Carries JSON values over a Discord IPC stream, one to a frame. The read loop first cuts what is
 * already buffered and passes each frame to a handler, which answers pings, drops frames that hold
 * nothing for the caller, and returns values or failures; the stream is asked for more only when
 * no whole frame is left. An unfinished frame stays buffered between calls, so a later read can
 * complete it after a timeout or a cancelled wait. Reads share one chunk and one buffer, so only
 * one may run at a time.
 */
#include "discord/link/ipc_link.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "discord/link/read_race.hpp"
#include "storage/json_file.hpp"
#include "logging/log.hpp"

namespace parlo::discord::link {

asio::awaitable<base::Status> write_frame(IpcStream& pipe, std::uint32_t opcode, std::string_view payload) {
    // Asio's buffer only points at these bytes, so the string must live in this coroutine until
    // the write has ended.
    std::string frame = encode_frame(opcode, payload);
    auto [ec, n] = co_await asio::async_write(pipe, asio::buffer(frame), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return base::fail(ec.message());
    co_return base::Status{};
}

// The pipe must not be null: sending and reading dereference it without a check.
IpcLink::IpcLink(std::unique_ptr<IpcStream> pipe, std::string pipe_name)
    : pipe_(std::move(pipe)),
      pipe_name_(std::move(pipe_name)),
      read_chunk_(std::make_unique<std::array<char, ipc_read_chunk_size>>()) {}

asio::awaitable<base::Status> IpcLink::send(const json& value) {
    auto written = co_await write_frame(*pipe_, static_cast<std::uint32_t>(IpcOpcode::frame), value.dump());
    co_return with_context(std::move(written), "sending Discord IPC frame");
}

// Used for failures of the stream itself, to add the pipe's name. Timeouts, cancelled reads and
// bad frames return by other ways.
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

        auto cut = rx_buffer_.cut();
        if (!cut) co_return fail(std::move(cut.error()));
        if (*cut) {
            auto handled = co_await handle(std::move(**cut));
            if (!handled) co_return fail(std::move(handled.error()));
            // An empty optional means the frame held nothing for the caller. The loop then cuts
            // again, so several pings that came in one chunk are all answered before the stream is
            // read again.
            if (*handled) co_return Received::message(std::move(**handled));
            continue;
        }

        auto got = co_await read_some_until(*pipe_, asio::buffer(*read_chunk_), deadline);
        // Bytes are kept before any error or deadline reported with them is looked at; dropping
        // them would shift the boundaries of the frames that follow.
        if (got.bytes > 0) {
            rx_buffer_.append(read_chunk_->data(), got.bytes);
            PARLO_DEBUG(log_target, "IPC read " + std::to_string(got.bytes) + " bytes from " + pipe_name_ +
                                        " (buffered=" + std::to_string(rx_buffer_.size()) + ")");
            continue;  // cut first; a whole frame wins over the deadline
        }
        if (got.error == asio::error::eof)
            co_return read_failed(base::Error("Discord closed the IPC pipe (" + pipe_name_ + ")"));
        // An abort is no link failure: it comes from the timer winning the race or from the reader
        // being cancelled, and the tests below tell these apart.
        if (got.error && got.error != asio::error::operation_aborted)
            co_return read_failed(base::Error(got.error.message()).context("reading Discord IPC pipe"));
        // This must come before the test for a plain error, since a read that lost to the timer
        // also carries operation_aborted and would be reported as abandoned.
        if (got.deadline_passed) co_return Received::timed_out();
        if (got.error) co_return fail(read_abandoned());
    }
}

asio::awaitable<base::Result<std::optional<json>>> IpcLink::handle(Frame frame) {
    // This parse serves only the log line, so it is skipped below Debug level. A payload that is
    // not JSON becomes null here and is no error yet.
    if (logging::enabled(logging::Level::Debug)) {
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
            // Empty text is not valid JSON, so without this test the parser would turn an empty
            // frame into a failed read.
            if (frame.payload.empty()) co_return std::optional<json>{};
            auto parsed = storage::parse_json(frame.payload);
            if (!parsed) co_return base::fail(std::move(parsed.error()).context("parsing Discord IPC JSON"));
            co_return std::move(*parsed);
        }
        case static_cast<std::uint32_t>(IpcOpcode::close):
            // A CLOSE fails the read at once, and frames buffered behind it stay uncut.
            co_return base::fail("Discord closed the IPC connection" + close_details(frame.payload));
        case static_cast<std::uint32_t>(IpcOpcode::ping): {
            // The PING is already taken from the buffer, so its PONG is written
            // whole even when the reader is being cancelled: half a frame
            // would break the link for good.
            std::string pong = encode_frame(IpcOpcode::pong, frame.payload);
            // A default-made slot is connected to no signal, so cancelling the reader does not
            // reach this write. Once it ends, the check at the top of the read loop sees the
            // cancellation.
            co_await asio::async_write(*pipe_, asio::buffer(pong),
                                       asio::bind_cancellation_slot(asio::cancellation_slot(),
                                                                    asio::as_tuple(asio::use_awaitable)));
            co_return std::optional<json>{};  // a failed PONG is not the reader's problem
        }
        case static_cast<std::uint32_t>(IpcOpcode::pong):
            co_return std::optional<json>{};
        default:
            // Skipping is possible because the header's length has already carried the buffer past
            // this payload, so the next frame is still found.
            PARLO_WARN(log_target, "ignored unknown Discord IPC opcode " + std::to_string(frame.opcode));
            co_return std::optional<json>{};
    }
}

}  // namespace parlo::discord::link
