// Discord's IPC endpoint on Windows: the named pipe "\\.\pipe\discord-ipc-N",
// opened for overlapped I/O and driven through the runtime's I/O completion
// port. A busy pipe is waited for 40, 80, ... 320 ms (eight waits) before the
// last, final open. Only a pipe whose server process runs as the current user
// is used: any local user can create a pipe of that name first.
#include <windows.h>

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/windows/stream_handle.hpp>

#include "base/windows/wide_text.hpp"
#include "discord/link/ipc_endpoint.hpp"
#include "discord/link/transport.hpp"
#include "logging/log.hpp"
#include "discord/link/windows/same_user.hpp"

namespace parlo::discord::link {
namespace {

constexpr int busy_wait_count = 8;
constexpr std::chrono::milliseconds busy_wait_step{40};

class NamedPipeStream final : public IpcStream {
public:
    NamedPipeStream(asio::windows::stream_handle pipe, std::string name)
        : pipe_(std::move(pipe)), name_(std::move(name)) {}

    executor_type get_executor() override { return pipe_.get_executor(); }

protected:
    // ERROR_BROKEN_PIPE and its kin mean the other end closed the pipe, as a
    // 0-byte read does. ERROR_MORE_DATA (message mode only) keeps its bytes,
    // or, with none, is read again. The wrapper carries the caller's
    // cancellation slot, so a deadline or a cancelled wait stops the read
    // (bytes it already got are still reported).
    void start_read(asio::mutable_buffer buffer, Handler handler) override {
        auto slot = asio::get_associated_cancellation_slot(handler);
        pipe_.async_read_some(
            buffer, asio::bind_cancellation_slot(slot, [this, buffer, h = std::move(handler)](
                                                           boost::system::error_code ec, std::size_t n) mutable {
                if (ec.value() == ERROR_MORE_DATA) {
                    PARLO_INFO(log_target, "IPC ERROR_MORE_DATA on " + name_ + "; retrying read");
                    if (n == 0) {
                        start_read(buffer, std::move(h));
                        return;
                    }
                    ec = {};
                }
                if (ec.value() == ERROR_BROKEN_PIPE || ec.value() == ERROR_PIPE_NOT_CONNECTED ||
                    ec.value() == ERROR_NO_DATA)
                    ec = asio::error::eof;
                std::move(h)(ec, n);
            }));
    }
    void start_write(asio::const_buffer buffer, Handler handler) override {
        pipe_.async_write_some(buffer, std::move(handler));
    }

private:
    asio::windows::stream_handle pipe_;
    std::string name_;
};

HANDLE open_pipe(const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

}  // namespace

std::vector<std::string> ConnectOptions::default_ipc_folders() { return {R"(\\.\pipe\)"}; }

asio::awaitable<IpcOpen> open_ipc_endpoint(const std::string& name) {
    auto executor = co_await asio::this_coro::executor;
    const std::wstring wide = base::widen(name);
    HANDLE handle = open_pipe(wide);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    for (int wait = 1; handle == INVALID_HANDLE_VALUE && error == ERROR_PIPE_BUSY && wait <= busy_wait_count;
         ++wait) {
        asio::steady_timer timer(executor, busy_wait_step * wait);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        handle = open_pipe(wide);
        error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (error == ERROR_FILE_NOT_FOUND) co_return IpcOpen{nullptr, true, {}};
        boost::system::error_code ec(static_cast<int>(error), asio::error::get_system_category());
        co_return IpcOpen{nullptr, false, base::Error(ec.message())};
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(handle, &server)) {
        const DWORD why = GetLastError();
        CloseHandle(handle);
        co_return IpcOpen{nullptr, false, base::Error("could not tell which process serves it (error " + std::to_string(why) + ")")};
    }
    if (base::Status mine = check_same_user_process(server); !mine) {
        CloseHandle(handle);
        co_return IpcOpen{nullptr, false, std::move(mine.error())};
    }
    // The pipe stays in byte read mode: its handle state is not changed.
    asio::windows::stream_handle pipe(executor);
    boost::system::error_code ec;
    pipe.assign(handle, ec);
    if (ec) {
        CloseHandle(handle);
        co_return IpcOpen{nullptr, false, base::Error(ec.message())};
    }
    co_return IpcOpen{std::make_unique<NamedPipeStream>(std::move(pipe), name), false, {}};
}

}  // namespace parlo::discord::link
