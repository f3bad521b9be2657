// Checks the simulator harness itself with a bare Unix-socket peer: start,
// ready line, a client message reported as an event, control commands
// reaching the client, clean stop.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/discord_sim.hpp"

namespace {

using nlohmann::json;

// Drives a running simulator from both ends: a bare blocking socket plays the client, while the
// simulator object reports what it saw and takes control commands. The peer builds and parses
// frames by hand, an eight-byte header of opcode and payload length and then the payload. The test
// walks one connection through handshake, refused command, subscription, ping, close and end of
// stream. Each step must read the frame it caused, or the next read would get the wrong one.
class RawPeer {
public:
    explicit RawPeer(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and the copy leaves its last byte alone, so the path stays
        // null-terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // A frame that never comes makes the read fail after five seconds instead of hanging the
        // test.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawPeer() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Both header fields go out lowest byte first: opcode 1 becomes 01 00 00 00, and the 25-byte
    // handshake payload gives the length 19 00 00 00 in hex.
    void write_frame(uint32_t op, const std::string& payload) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((op >> (8 * i)) & 0xff);
            bytes[4 + i] = static_cast<char>((payload.size() >> (8 * i)) & 0xff);
        }
        bytes += payload;
        // A failed assertion leaves only this method; the calling test runs on.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Returns opcode and payload of the next frame; opcode -1 when the socket ended or timed out.
    std::pair<int, std::string> read_frame() {
        unsigned char header[8];
        if (!read_exact(header, 8)) return {-1, ""};
        // The top byte is made unsigned before the shift, since a value of 0x80 or more shifted by
        // 24 would not fit an int.
        const uint32_t op = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
        const uint32_t len = header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24;
        std::string payload(len, '\0');
        if (len > 0 && !read_exact(payload.data(), len)) return {-1, ""};
        return {static_cast<int>(op), payload};
    }

private:
    // A stream socket may hand over fewer bytes than asked, so this loops until all have come. End
    // of stream, an error and the timeout all give false.
    bool read_exact(void* out, size_t n) {
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            const ssize_t r = ::read(fd_, p, n);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

TEST(DiscordSimHarness, StartsReportsClientFramesAndTakesCommands) {
    // Declared outside the block so that the path is still known once the simulator is gone.
    std::string dir;
    {
        parlo::testing::DiscordSim sim;
        dir = sim.ipc_dir();
        ASSERT_EQ(sim.ipc_path(), dir + "/discord-ipc-0");

        RawPeer peer(sim.ipc_path());
        ASSERT_TRUE(peer.connected());
        peer.write_frame(0, R"({"client_id":"123","v":1})");
        auto handshake = sim.wait_event("handshake");
        ASSERT_TRUE(handshake);
        EXPECT_EQ((*handshake)["client_id"], "123");

        auto [op, ready] = peer.read_frame();
        ASSERT_EQ(op, 1);
        EXPECT_EQ(json::parse(ready)["evt"], "READY");

        // A command from the peer is reported; unauthenticated, it is refused with an ERROR reply.
        peer.write_frame(1, R"({"args":{},"cmd":"GET_SELECTED_VOICE_CHANNEL","nonce":"n-1"})");
        auto command = sim.wait_command("GET_SELECTED_VOICE_CHANNEL");
        ASSERT_TRUE(command);
        EXPECT_EQ((*command)["nonce"], "n-1");
        auto [reply_op, reply] = peer.read_frame();
        ASSERT_EQ(reply_op, 1);
        EXPECT_EQ(json::parse(reply)["evt"], "ERROR");
        EXPECT_EQ(json::parse(reply)["data"]["code"], 4006);

        // The peer never authenticates, so the SUBSCRIBE below is accepted only with this switched
        // off.
        sim.command({{"cmd", "set"}, {"require_auth", false}});
        // Nothing has subscribed yet; this wait must run out, which shows that the later success
        // comes from the SUBSCRIBE.
        EXPECT_FALSE(sim.wait_subscribed("SPEAKING_START:7", std::chrono::milliseconds(50)));
        peer.write_frame(1, R"({"args":{"channel_id":"7"},"cmd":"SUBSCRIBE","evt":"SPEAKING_START","nonce":"n-2"})");
        EXPECT_TRUE(sim.wait_subscribed("SPEAKING_START:7"));
        EXPECT_EQ(json::parse(peer.read_frame().second)["data"], json({{"evt", "SPEAKING_START"}}));

        // Control commands reach the peer; a refused command throws with the simulator's reason.
        sim.command({{"cmd", "frame"}, {"op", "PING"}, {"payload", "p-1"}});
        auto [ping_op, ping] = peer.read_frame();
        EXPECT_EQ(ping_op, 3);
        EXPECT_EQ(ping, "p-1");
        EXPECT_THROW(sim.command({{"cmd", "no_such_command"}}), std::runtime_error);

        sim.command({{"cmd", "close"}, {"code", 4000}, {"message", "Invalid Client ID"}});
        auto [close_op, close] = peer.read_frame();
        EXPECT_EQ(close_op, 2);
        EXPECT_EQ(json::parse(close), json({{"code", 4000}, {"message", "Invalid Client ID"}}));
        EXPECT_EQ(peer.read_frame().first, -1);
    }
    // The simulator was destroyed at the end of the block and must have taken its folder along.
    EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
