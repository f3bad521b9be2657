#pragma once
// One connection to the Discord desktop client: its IPC socket (a named pipe
// on Windows) first, its local RPC WebSocket as the fallback. Both carry single
// JSON values; the RPC layer and the RPC task use them through the functions
// below without knowing which link is live.
//
// Threads: a Transport has one owner (the RPC task) and every operation on it,
// and every coroutine that awaits one, must run on one strand (or a
// single-threaded context). Nothing inside is locked.
//
// Abandoning a read: reads take a deadline, and the awaiting coroutine may be
// cancelled at any moment (its deadline passed, the session is stopping).
// Bytes already read stay buffered and no message is ever taken out of the
// link unless it is returned. When racing a read against something else, use
// the deadline parameter, or a parallel group that keeps every result
// (asio::experimental::make_parallel_group(...).async_wait(wait_for_one(), ...)):
// the read may have completed with a message in the same instant the other
// side won. Never race a read with `co_await (read || other)`, which drops the
// loser's result.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace parlo::discord::link {

namespace asio = boost::asio;
using json = nlohmann::json;

inline constexpr std::string_view log_target = "parlo_lib::transport";

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
inline constexpr Deadline no_deadline = Deadline::max();

// How long one message may take to go out on either link. The Discord client
// reads its end at once; a peer that takes this long has stopped reading.
inline constexpr std::chrono::seconds write_time_limit{5};

// A read whose awaiting coroutine was cancelled; nothing was taken.
inline base::Error read_abandoned() { return base::Error("Discord read abandoned", base::ErrorKind::read_abandoned); }

// The Origin header Discord's WebSocket server accepts from local programs.
inline constexpr std::string_view default_rpc_origin = "https://localhost";

// Where the Discord client is looked for. The defaults are the real places;
// tests point them at their own folders and ports.
struct ConnectOptions {
    // Folders (each ending in a separator) searched for "discord-ipc-0" to "-9";
    // for each index every folder is tried in order.
    std::vector<std::string> ipc_folders = default_ipc_folders();
    std::string ws_host = "127.0.0.1";
    std::uint16_t ws_first_port = 6463;
    int ws_port_count = 10;
    // Time for the TCP connection and the opening handshake together, per port.
    std::chrono::milliseconds ws_port_time_limit{700};
    // The Origin header of the WebSocket opening request.
    std::string ws_origin = std::string(default_rpc_origin);

    // The real folders of this platform: "\\.\pipe\" on Windows; on Linux the
    // first set of $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (or /tmp), and its
    // "app/com.discordapp.Discord/" and "snap.discord/" sub-folders.
    static std::vector<std::string> default_ipc_folders();
};

// What one read produced.
struct Received {
    enum class Kind {
        message,    // `value` holds the message
        nothing,    // the link delivered no message (a WebSocket control message)
        timed_out,  // the deadline passed first; nothing was taken
    };
    Kind kind = Kind::nothing;
    json value;

    bool is_message() const { return kind == Kind::message; }
    static Received message(json v) { return {Kind::message, std::move(v)}; }
    static Received nothing() { return {}; }
    static Received timed_out() { return {Kind::timed_out, {}}; }
};

// The live link inside a Transport, pipe or WebSocket.
class Link {
public:
    virtual ~Link() = default;
    virtual asio::awaitable<base::Status> send(const json& value) = 0;
    virtual asio::awaitable<base::Result<Received>> read(Deadline deadline) = 0;
    virtual std::string describe() const = 0;
    virtual std::string_view kind_name() const = 0;
};

// How many received messages may wait in `Transport::pending`. Discord sends
// a few speaking events a second; a peer that sends this many while one reply
// is awaited is flooding.
inline constexpr std::size_t max_pending_messages = 10000;

class Transport {
public:
    explicit Transport(std::unique_ptr<Link> link) : link_(std::move(link)) {}

    // Messages already received but not yet consumed, oldest first. The RPC
    // layer appends what it reads while waiting for a reply and passes on
    // (through `hold`); `next_message` takes them out first.
    std::deque<json> pending;

    // Appends to `pending`. Once `max_pending_messages` wait there the link
    // is given up: this and every later read fails with the same error.
    base::Status hold(json message);

    // For an IPC link, where its name stands in the search order: a link that
    // fails before Discord has said READY is passed over for the next name.
    std::optional<std::size_t> ipc_position;

    // Why the link was given up, if it was.
    const std::optional<base::Error>& given_up() const { return given_up_; }

    Link& link() const { return *link_; }

private:
    std::unique_ptr<Link> link_;  // dropping it closes the pipe or socket, nothing is sent
    std::optional<base::Error> given_up_;
};

// Finds the Discord client, pipe first, then WebSocket, and sends the
// handshake. Does not wait for Discord's first message (READY). The IPC search
// starts at position `first_ipc` of its order (0: the first name).
asio::awaitable<base::Result<Transport>> connect_transport(std::string client_id, const ConnectOptions& options = {},
                                                           std::size_t first_ipc = 0);
asio::awaitable<base::Result<Transport>> connect_ipc(std::string client_id, const ConnectOptions& options = {},
                                                     std::size_t first_ipc = 0);
asio::awaitable<base::Result<Transport>> connect_websocket(std::string client_id, const ConnectOptions& options = {});

asio::awaitable<base::Status> send_message(Transport& transport, const json& value);

// Reads from the link itself, ignoring `pending`.
asio::awaitable<base::Result<Received>> read_message(Transport& transport, Deadline deadline = no_deadline);

// The oldest value of `pending` at once, or else `read_message`.
asio::awaitable<base::Result<Received>> next_message(Transport& transport, Deadline deadline = no_deadline);

// "Discord IPC (<pipe name>)" or "Discord RPC WebSocket".
std::string describe(const Transport& transport);
// "ipc" or "websocket".
std::string_view kind_name(const Transport& transport);

}  // namespace parlo::discord::link
