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

namespace parlo::testing {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

// A fresh folder under the system temp folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("parlo-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // The folder as the IPC search wants it: with a trailing separator.
    std::string folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// A listening Unix socket standing in for the Discord client's IPC endpoint.
class IpcPeer {
public:
    explicit IpcPeer(const std::string& path) : acceptor_(io_, local::endpoint(path)) {}

    // Takes the connection the client made (it is already queued).
    void accept() { socket_.emplace(acceptor_.accept()); }
    local::socket& socket() { return *socket_; }

    void write(std::string_view bytes) { asio::write(*socket_, asio::buffer(bytes.data(), bytes.size())); }
    void write_frame(std::uint32_t opcode, std::string_view payload) {
        write(transport::encode_frame(opcode, payload));
    }
    transport::Frame read_frame() {
        char header[8];
        asio::read(*socket_, asio::buffer(header));
        auto u32 = [&](int at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(header[at + i]);
            return v;
        };
        transport::Frame f{u32(0), std::string(u32(4), '\0')};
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
inline transport::ConnectOptions ipc_only(std::string folder) {
    transport::ConnectOptions o;
    o.ipc_folders = {std::move(folder)};
    o.ws_port_count = 0;
    return o;
}

}  // namespace parlo::testing
