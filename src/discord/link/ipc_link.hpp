#pragma once
// The pipe variant of the link: frames over Discord's IPC socket or pipe.
#include <array>
#include <memory>
#include <string>

#include "discord/link/frame.hpp"
#include "discord/link/ipc_endpoint.hpp"
#include "discord/link/transport.hpp"

namespace parlo::discord::link {

inline constexpr std::size_t ipc_read_chunk_size = 65536;

class IpcLink final : public Link {
public:
    IpcLink(std::unique_ptr<IpcStream> pipe, std::string pipe_name);

    asio::awaitable<base::Status> send(const json& value) override;
    asio::awaitable<base::Result<Received>> read(Deadline deadline) override;
    std::string describe() const override { return "Discord IPC (" + pipe_name_ + ")"; }
    std::string_view kind_name() const override { return "ipc"; }

private:
    // Handles one cut frame: a value to return, nothing (keep reading) or an
    // error. `deadline` is the reader's, which a PONG does not outlast.
    asio::awaitable<base::Result<std::optional<json>>> handle(Frame frame, Deadline deadline);
    base::Result<Received> read_failed(base::Error error) const;
    // Writes what is still owed of earlier frames, then `frame`, by `deadline`.
    asio::awaitable<base::Status> put(std::string_view frame, Deadline deadline);

    std::unique_ptr<IpcStream> pipe_;
    std::string pipe_name_;
    FrameBuffer rx_buffer_;
    // The rest of a frame whose write was given up or cancelled halfway: it
    // goes out before any other byte, so the peer never sees a cut frame.
    std::string unsent_;
    std::unique_ptr<std::array<char, ipc_read_chunk_size>> read_chunk_;
};

// Writes one frame, retrying until every byte is written or `deadline` has
// passed. Errors come back unchanged, without a context.
asio::awaitable<base::Status> write_frame(IpcStream& pipe, std::uint32_t opcode, std::string_view payload,
                                          Deadline deadline);

}  // namespace parlo::discord::link
