// Discord's IPC endpoint on Linux: a Unix-domain stream socket
// "discord-ipc-N" in the runtime folder (or one of the sub-folders that the
// Flatpak and Snap packages of Discord use). Only a socket of the current
// user, listened on by a process of the current user, is used: without a
// runtime folder the sockets live in /tmp, where anyone can make one.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/un.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discord/link/ipc_endpoint.hpp"
#include "discord/link/transport.hpp"

namespace parlo::discord::link {
namespace {

class UnixSocketStream final : public IpcStream {
public:
    explicit UnixSocketStream(asio::local::stream_protocol::socket socket) : socket_(std::move(socket)) {}

    executor_type get_executor() override { return socket_.get_executor(); }

protected:
    void start_read(asio::mutable_buffer buffer, Handler handler) override {
        socket_.async_read_some(buffer, std::move(handler));
    }
    void start_write(asio::const_buffer buffer, Handler handler) override {
        socket_.async_write_some(buffer, std::move(handler));
    }

private:
    asio::local::stream_protocol::socket socket_;
};

// Both the socket file and the process listening on it belong to this user.
base::Status check_same_user(const std::string& name, int fd) {
    const uid_t me = ::geteuid();
    struct stat file {};
    if (::stat(name.c_str(), &file) != 0) return base::fail(std::string("could not check its owner: ") + std::strerror(errno));
    if (file.st_uid != me)
        return base::fail("the socket belongs to another user (uid " + std::to_string(file.st_uid) + ")");
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return base::fail(std::string("could not check who listens on it: ") + std::strerror(errno));
    if (peer.uid != me)
        return base::fail("the process listening on it runs as another user (uid " + std::to_string(peer.uid) + ")");
    return {};
}

}  // namespace

std::vector<std::string> ConnectOptions::default_ipc_folders() {
    std::string base = "/tmp";
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            base = value;
            break;
        }
    }
    if (base.back() != '/') base += '/';
    return {base, base + "app/com.discordapp.Discord/", base + "snap.discord/"};
}

asio::awaitable<IpcOpen> open_ipc_endpoint(const std::string& name) {
    // A deep runtime folder can give a path longer than a socket address holds.
    if (name.size() >= sizeof(sockaddr_un{}.sun_path))
        co_return IpcOpen{nullptr, false, base::Error(std::make_error_code(std::errc::filename_too_long).message())};
    asio::local::stream_protocol::socket socket(co_await asio::this_coro::executor);
    auto [ec] = co_await socket.async_connect(asio::local::stream_protocol::endpoint(name),
                                              asio::as_tuple(asio::use_awaitable));
    if (!ec) {
        if (base::Status mine = check_same_user(name, socket.native_handle()); !mine)
            co_return IpcOpen{nullptr, false, std::move(mine.error())};
        co_return IpcOpen{std::make_unique<UnixSocketStream>(std::move(socket)), false, {}};
    }
    if (ec == boost::system::errc::no_such_file_or_directory || ec == boost::system::errc::not_a_directory)
        co_return IpcOpen{nullptr, true, {}};
    co_return IpcOpen{nullptr, false, base::Error(ec.message())};
}

}  // namespace parlo::discord::link
