#pragma once
// Small helpers for link tests: an event loop that runs client coroutines on
// a strand, a private temp folder, log capture and a blocking IPC peer that
// reads and writes exact bytes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "discord/link/frame.hpp"
#include "discord/link/transport.hpp"
#include "logging/log.hpp"

namespace parlo::testing {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

// Runs client coroutines on a strand of an io_context with `threads` threads.
class Loop {
public:
    explicit Loop(int threads = 1) : work_(io_.get_executor()), strand_(asio::make_strand(io_)) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    ~Loop() {
        work_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }

    // Runs `a` to its end and returns its result.
    template <class T>
    T run(asio::awaitable<T> a) {
        return std::move(*start(std::move(a)).get());
    }
    // Starts `a`; the future holds its result (wrapped, as results need not
    // be default-constructible).
    template <class T>
    std::future<std::optional<T>> start(asio::awaitable<T> a) {
        return asio::co_spawn(
            strand_,
            [a = std::move(a)]() mutable -> asio::awaitable<std::optional<T>> { co_return co_await std::move(a); },
            asio::use_future);
    }

    asio::io_context& io() { return io_; }
    asio::strand<asio::io_context::executor_type>& strand() { return strand_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::strand<asio::io_context::executor_type> strand_;
    std::vector<std::thread> threads_;
};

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

// Records every log line that passes the level filter.
class LogCapture {
public:
    LogCapture() {
        logging::set_observer([this](logging::Level level, std::string_view, std::string_view message) {
            std::lock_guard lock(mu_);
            lines_.push_back({level, std::string(message)});
        });
    }
    ~LogCapture() { logging::set_observer({}); }

    struct Line {
        logging::Level level;
        std::string text;
    };
    std::vector<Line> lines() const {
        std::lock_guard lock(mu_);
        return lines_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.text);
        return out;
    }

private:
    mutable std::mutex mu_;
    std::vector<Line> lines_;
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
