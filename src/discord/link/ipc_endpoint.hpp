#pragma once
// The per-OS seam of the IPC link: opening "discord-ipc-N" (a Unix-domain
// socket on Linux, a named pipe on Windows) and the byte stream it gives.
// Implemented in linux/ipc_endpoint.cpp and windows/ipc_endpoint.cpp.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>

#include "base/error.hpp"

namespace parlo::discord::link {

namespace asio = boost::asio;

// A connected byte stream to the Discord client. It meets Asio's
// AsyncReadStream and AsyncWriteStream requirements, so asio::async_write and
// parallel groups work on it; the platform file supplies the two start_ calls.
class IpcStream {
public:
    using executor_type = asio::any_io_executor;
    using Handler = asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;

    virtual ~IpcStream() = default;
    virtual executor_type get_executor() = 0;

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, asio::mutable_buffer b) { start_read(b, Handler(std::move(handler))); }, token,
            asio::mutable_buffer(*asio::buffer_sequence_begin(buffers)));
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, asio::const_buffer b) { start_write(b, Handler(std::move(handler))); }, token,
            asio::const_buffer(*asio::buffer_sequence_begin(buffers)));
    }

protected:
    virtual void start_read(asio::mutable_buffer buffer, Handler handler) = 0;
    virtual void start_write(asio::const_buffer buffer, Handler handler) = 0;
};

// The outcome of opening one name.
struct IpcOpen {
    std::unique_ptr<IpcStream> stream;  // set when the name was opened
    bool missing = false;               // no such endpoint: skipped without a word
    base::Error error;                        // otherwise: why it could not be used
};

// Opens `name` on the calling coroutine's executor. On Windows a busy pipe is
// waited for (40, 80, ... 320 ms) before giving up.
asio::awaitable<IpcOpen> open_ipc_endpoint(const std::string& name);

}  // namespace parlo::discord::link
