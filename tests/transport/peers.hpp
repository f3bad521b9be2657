#pragma once
// Small helpers for link tests: a private temp folder and a blocking IPC peer
// that reads and writes exact bytes (the loop and the log capture are in
// support/loop_and_log.hpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "discord/link/frame.hpp"
#include "discord/link/transport.hpp"
#include "support/loop_and_log.hpp"
#include "support/temp_folder.hpp"

namespace parlo::testing {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

// A listening Unix socket standing in for the Discord client's IPC endpoint.
class IpcPeer {
public:
    explicit IpcPeer(const std::string& path) : acceptor_(io_, local::endpoint(path)) {}

    // Takes the connection the client made (it is already queued).
    void accept() { socket_.emplace(acceptor_.accept()); }
    local::socket& socket() { return *socket_; }

    void write(std::string_view bytes) { asio::write(*socket_, asio::buffer(bytes.data(), bytes.size())); }
    void write_frame(std::uint32_t opcode, std::string_view payload) {
        write(discord::link::encode_frame(opcode, payload));
    }
    discord::link::Frame read_frame() {
        char header[8];
        asio::read(*socket_, asio::buffer(header));
        auto u32 = [&](int at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(header[at + i]);
            return v;
        };
        discord::link::Frame f{u32(0), std::string(u32(4), '\0')};
        asio::read(*socket_, asio::buffer(f.payload));
        return f;
    }
    void close() { socket_.reset(); }
    void shutdown_send() { socket_->shutdown(local::socket::shutdown_send); }

private:
    asio::io_context io_;
    local::acceptor acceptor_;
    std::optional<local::socket> socket_;
};

// Options that find nothing real: IPC in `folder` only, WebSocket nowhere.
inline discord::link::ConnectOptions ipc_only(std::string folder) {
    discord::link::ConnectOptions o;
    o.ipc_folders = {std::move(folder)};
    o.ws_port_count = 0;
    return o;
}

}  // namespace parlo::testing
