// Only the current user's Discord is spoken to: an IPC socket or a WebSocket
// port held by another user is skipped, so a stranger listening in a shared
// folder or on Discord's ports never receives the handshake or a token. The
// stranger is a forked child that gives up root, so these tests need root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "transport/peers.hpp"

namespace parlo::discord::link {
namespace {

using parlo::testing::IpcPeer;
using parlo::testing::LogCapture;
using parlo::testing::Loop;
using parlo::testing::TempFolder;
using ::testing::Contains;

constexpr uid_t stranger = 65534;  // nobody

// A listening socket made by a child process: a Unix socket at `path` (its
// file owned by `file_uid`, listened on as `listen_uid`), or with an empty
// path a TCP socket on 127.0.0.1 listened on as `listen_uid`. The child waits
// until it is killed.
class ForeignListener {
public:
    ForeignListener(const std::string& path, uid_t file_uid, uid_t listen_uid) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            std::uint16_t port = 0;
            int fd = -1;
            if (!path.empty()) {
                fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
                if (::chown(path.c_str(), file_uid, file_uid) != 0) ::_exit(2);
                if (::setresuid(listen_uid, listen_uid, listen_uid) != 0) ::_exit(3);
            } else {
                if (::setresuid(listen_uid, listen_uid, listen_uid) != 0) ::_exit(3);
                fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t size = sizeof addr;
                if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) ::_exit(1);
                if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) ::_exit(1);
                port = ntohs(addr.sin_port);
            }
            if (::listen(fd, 8) != 0) ::_exit(4);
            if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(5);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        if (::read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(ready[0]);
    }
    ~ForeignListener() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    bool ready() const { return child_ > 0; }
    std::uint16_t port() const { return port_; }

private:
    pid_t child_ = -1;
    std::uint16_t port_ = 0;
};

TEST(PeerCheck, AnotherUsersIpcSocketIsSkippedForTheNext) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    struct Case {
        const char* name;
        uid_t file_uid;
        uid_t listen_uid;
        std::string why;
    };
    const Case cases[] = {
        {"socket file of another user", stranger, 0, "the socket belongs to another user (uid 65534)"},
        {"listened on by another user", 0, stranger,
         "the process listening on it runs as another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string foreign = dir.folder() + "discord-ipc-0";
        ForeignListener listener(foreign, c.file_uid, c.listen_uid);
        ASSERT_TRUE(listener.ready());
        IpcPeer own(dir.folder() + "discord-ipc-1");
        LogCapture log;
        Loop loop;
        auto transport = loop.run(connect_ipc("123", parlo::testing::ipc_only(dir.folder())));
        ASSERT_TRUE(transport) << transport.error().chain();
        EXPECT_EQ(describe(*transport), "Discord IPC (" + dir.folder() + "discord-ipc-1)");
        EXPECT_THAT(log.texts(), Contains("pipe " + foreign + " not usable: " + c.why));
    }
}

TEST(PeerCheck, AnotherUsersWebSocketPortIsSkipped) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    ForeignListener listener("", 0, stranger);
    ASSERT_TRUE(listener.ready());
    ASSERT_NE(listener.port(), 0);
    TempFolder nothing;
    discord::link::ConnectOptions options = parlo::testing::ipc_only(nothing.folder());
    options.ws_first_port = listener.port();
    options.ws_port_count = 1;
    LogCapture log;
    Loop loop;
    auto transport = loop.run(connect_websocket("123", options));
    ASSERT_FALSE(transport);
    ASSERT_NE(transport.error().cause(), nullptr);
    EXPECT_EQ(transport.error().cause()->plain(), "the port is held by another user (uid 65534)");
    EXPECT_THAT(log.texts(), Contains("WebSocket port " + std::to_string(listener.port()) +
                                      " failed: the port is held by another user (uid 65534)"));
}

}  // namespace
}  // namespace parlo::discord::link
