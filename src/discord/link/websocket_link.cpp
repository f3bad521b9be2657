/*
 * Carries the RPC messages over a WebSocket to a port on the configured host. connect_websocket
 * tries the ports in turn; for each one open_port connects, checks who owns the other end and only
 * then does the WebSocket handshake. The resulting WebSocketLink shares a WsState with a
 * background read, which leaves its result in one slot and wakes the reader sleeping on a timer. A
 * reader may therefore give up at any time without disturbing the stream, and take turns the
 * stored result into a message or an error.
 */
#include "discord/link/websocket_link.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "storage/json_file.hpp"
#include "logging/log.hpp"
#include "base/utf8.hpp"
#include "discord/link/close_codes.hpp"
#include "discord/link/error_texts.hpp"
#include "discord/link/loopback_peer.hpp"

namespace parlo::discord::link {
namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using WsStream = websocket::stream<beast::tcp_stream>;

constexpr std::string_view closed_text = "Discord closed the WebSocket connection";

// Errors after which the connection is known to be gone.
bool means_closed(const boost::system::error_code& ec) {
    // operation_aborted belongs here because no reader's cancellation reaches the background read:
    // it is aborted when the socket is closed under it, as the time limit in send does.
    return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
           ec == asio::error::broken_pipe || ec == asio::error::not_connected ||
           ec == asio::error::bad_descriptor || ec == asio::error::operation_aborted ||
           ec == websocket::error::closed;
}

// One message taken off the stream by the background read.
struct Delivery {
    // When set, bytes stays empty, and take looks at the error before anything else.
    boost::system::error_code error;
    bool text = false;
    std::string bytes;
};

// Shared with the read that may still be in flight when a reader gives up:
// the read's result waits here for the next reader, so giving up loses nothing.
struct WsState {
    // wake takes its executor from the ws member, not from the moved-from parameter, so ws must
    // stay declared before wake.
    explicit WsState(WsStream stream) : ws(std::move(stream)), wake(ws.get_executor()) {}

    WsStream ws;
    beast::flat_buffer buffer;
    // True while an async_read is in flight. Beast allows only one read at a time on a stream, so
    // start_read returns early when this is set.
    bool reading = false;
    // One slot is enough: read calls start_read only while the slot is empty, so a result is never
    // overwritten before it is taken.
    std::optional<Delivery> delivered;
    asio::steady_timer wake;  // a waiting reader sleeps on it until the deadline
    // Set by a failed send, a close or a read error, and never cleared. From then on read fails at
    // once instead of starting another read on a dead stream.
    bool ended = false;
};

class WebSocketLink final : public Link {
public:
    WebSocketLink(WsStream ws, std::string origin)
        : state_(std::make_shared<WsState>(std::move(ws))), origin_(std::move(origin)) {}

    // Closing the socket makes a read in flight complete with an error. Its handler owns a share
    // of the state, so the stream and buffer live until it has run, even though the link is gone.
    ~WebSocketLink() override {
        boost::system::error_code ignored;
        beast::get_lowest_layer(state_->ws).socket().close(ignored);
    }

    asio::awaitable<base::Status> send(const json& value) override {
        WsState& s = *state_;
        std::string text = value.dump();
        s.ws.text(true);
        // A peer that stops reading: the socket is closed under the write.
        auto timed_out = std::make_shared<bool>(false);
        asio::steady_timer limit(s.ws.get_executor(), Clock::now() + write_time_limit);
        // The handler holds its own shares of the state and the flag, since it can run after this
        // coroutine's frame is gone. The flag is what tells a write ended by the time limit from
        // one that failed by itself.
        limit.async_wait([state = state_, timed_out](boost::system::error_code ec) {
            if (ec) return;
            *timed_out = true;
            boost::system::error_code ignored;
            beast::get_lowest_layer(state->ws).socket().close(ignored);
        });
        auto [ec, n] = co_await s.ws.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
        (void)n;
        limit.cancel();
        if (!ec) co_return base::Status{};
        // A message cut off halfway leaves the stream unusable.
        s.ended = true;
        if (*timed_out)
            co_return fail(base::Error("Discord stopped reading the RPC WebSocket (nothing more went out in " +
                                       std::to_string(write_time_limit.count()) + " s)")
                               .context("sending Discord WebSocket message"));
        co_return fail(base::Error(ec.message()).context("sending Discord WebSocket message"));
    }

    // Waits for the background read, not on the stream itself. If a 2 s deadline passes and the
    // message comes after 3 s, this call returns timed_out, the message waits in delivered, and
    // the next call returns it at once.
    asio::awaitable<base::Result<Received>> read(Deadline deadline) override {
        WsState& s = *state_;
        if (s.ended) co_return base::fail(std::string(closed_text));
        if (!s.delivered) {
            start_read();
            asio::cancellation_state cancel = co_await asio::this_coro::cancellation_state;
            // A cancellation that came earlier sends no second signal to the timer wait below, so
            // it has to be noticed here or the reader would sleep until its deadline.
            if (!s.delivered && cancel.cancelled() != asio::cancellation_type::none)
                co_return fail(read_abandoned());
            if (!s.delivered) {
                s.wake.expires_at(deadline);
                auto [ec] = co_await s.wake.async_wait(asio::as_tuple(asio::use_awaitable));
                // The slot decides, not the timer's result: a message that arrives in the same
                // instant as the deadline or a cancellation is still returned. With the slot
                // empty, no error means the deadline passed, and an error means the wait was
                // cancelled from outside.
                if (!s.delivered) {
                    if (!ec) co_return Received::timed_out();
                    co_return fail(read_abandoned());
                }
            }
        }
        Delivery d = std::move(*s.delivered);
        // Moving out of the optional leaves it engaged, so without the reset the next read would
        // take an empty delivery for a message.
        s.delivered.reset();
        co_return take(std::move(d));
    }

    std::string describe() const override { return "Discord RPC WebSocket"; }
    std::string_view kind_name() const override { return "websocket"; }

private:
    void start_read() {
        if (state_->reading) return;
        state_->reading = true;
        // Not tied to any reader's cancellation: Beast leaves a stream whose
        // read was cancelled midway unusable.
        state_->ws.async_read(state_->buffer, [state = state_](boost::system::error_code ec, std::size_t) {
            Delivery d{ec, state->ws.got_text(), {}};
            if (!ec) d.bytes = beast::buffers_to_string(state->buffer.data());
            // async_read appends to the buffer, so what is left here would end up in front of the
            // next message.
            state->buffer.consume(state->buffer.size());
            state->delivered = std::move(d);
            state->reading = false;
            // Comes after delivered is filled, because the woken reader looks there to learn why
            // it woke. Without a sleeping reader the cancel does nothing and the result just
            // waits.
            state->wake.cancel();
        });
    }

    // Sorts a delivery into message, nothing or error. A close or a read error ends the link,
    // while text that does not parse fails only this one read and leaves the stream usable.
    base::Result<Received> take(Delivery d) {
        WsState& s = *state_;
        if (d.error == websocket::error::closed) {
            // Beast finishes the closing handshake itself and reports it once;
            // the link carries nothing after that.
            s.ended = true;
            const auto& reason = s.ws.reason();
            // The reason is text from the peer, so its control characters are escaped before it
            // goes into an error message.
            const std::string details = "close code " + std::to_string(reason.code) + " " +
                                        base::escape_controls(reason.reason.c_str());
            // Without a close frame Beast reports code 0: no code of Discord's.
            const std::optional<std::int64_t> code =
                reason.code != 0 ? std::optional<std::int64_t>(reason.code) : std::nullopt;
            // Only a code that close_code_text knows for this origin is passed on through
            // closed_by_discord; for the rest the error just quotes the code and reason.
            if (code && close_code_text(*code, origin_))
                return base::fail(closed_by_discord(code, "Discord closed the RPC WebSocket (" + details + ")", origin_));
            return base::fail("Discord closed the RPC WebSocket. (" + details + ")");
        }
        if (d.error) {
            s.ended = true;
            if (means_closed(d.error)) return base::fail(std::string(closed_text));
            return fail(base::Error(d.error.message()).context("reading Discord WebSocket message"));
        }
        // Only an empty binary message counts as nothing. An empty text message still goes to the
        // parser.
        if (!d.text && d.bytes.empty()) return Received::nothing();
        auto parsed = storage::parse_json(d.bytes);
        if (!parsed) return base::fail(std::move(parsed.error()).context("parsing RPC JSON"));
        return Received::message(std::move(*parsed));
    }

    std::shared_ptr<WsState> state_;
    std::string origin_;
};

// stream is set only on success. On a timeout error stays empty, and connect_websocket words the
// message itself.
struct PortAttempt {
    std::optional<WsStream> stream;
    base::Error error;
    bool timed_out = false;
    bool declined = false;  // the server answered the upgrade with an HTTP refusal
};

// Makes one attempt on one port and reports each failure in the PortAttempt, so that the caller
// can go on to the next port. ws_host must be a numeric address, because make_address does no name
// lookup.
asio::awaitable<PortAttempt> open_port(const ConnectOptions& options, std::uint16_t port, const std::string& url) {
    auto executor = co_await asio::this_coro::executor;
    WsStream ws(executor);
    auto& tcp_layer = beast::get_lowest_layer(ws);
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options.ws_host, ec);
    if (ec) co_return PortAttempt{std::nullopt, base::Error(ec.message()), false};

    tcp_layer.expires_after(options.ws_port_time_limit);  // one limit for connect and handshake together
    std::tie(ec) = co_await tcp_layer.async_connect(tcp::endpoint(address, port), asio::as_tuple(asio::use_awaitable));
    websocket::response_type response;
    if (!ec) {
        // Nothing is sent to a port that another user holds.
        const auto& socket = tcp_layer.socket();
        boost::system::error_code ends_ec;
        const auto local = socket.local_endpoint(ends_ec);
        const auto remote = socket.remote_endpoint(ends_ec);
        base::Status mine = ends_ec ? base::Status(base::fail(ends_ec.message())) : check_loopback_peer(local, remote);
        if (!mine) co_return PortAttempt{std::nullopt, std::move(mine.error()), false};
        ws.set_option(websocket::stream_base::decorator([origin = options.ws_origin](websocket::request_type& req) {
            req.erase(beast::http::field::user_agent);
            req.set(beast::http::field::origin, origin);
        }));
        const std::string host = options.ws_host + ":" + std::to_string(port);
        const std::string target = url.substr(url.find('/', std::string_view("ws://").size()));
        std::tie(ec) = co_await ws.async_handshake(response, host, target, asio::as_tuple(asio::use_awaitable));
    }
    // Reached from the connect as well as from the handshake, since ec carries the result of
    // whichever step ran last.
    if (ec == beast::error::timeout) co_return PortAttempt{std::nullopt, {}, true};
    if (ec) {
        std::string text = ec.message();
        if (ec == websocket::error::upgrade_declined) {
            // The server's answer says why (for Discord: a rejected Origin).
            text += " (HTTP " + std::to_string(response.result_int());
            if (!response.reason().empty()) text += " " + std::string(response.reason());
            // At most 200 bytes of the body are kept, which bounds what a server can put into the
            // log and the error.
            std::string body = response.body().substr(0, 200);
            if (!body.empty()) text += ": " + body;
            text += ")";
            co_return PortAttempt{std::nullopt, base::Error(std::move(text)), false, true};
        }
        co_return PortAttempt{std::nullopt, base::Error(std::move(text)), false};
    }
    // The limit set before the connect would otherwise stay armed and break off the link's later
    // reads and writes.
    tcp_layer.expires_never();
    co_return PortAttempt{std::move(ws), {}, false};
}

}  // namespace

// Refuses an id with spaces, control characters, bytes outside ASCII or '#'. A space would split
// the HTTP request line, and '#' starts a fragment in a URL.
base::Result<std::string> websocket_url(std::string_view host, std::uint16_t port, std::string_view client_id) {
    std::string url = "ws://" + std::string(host) + ":" + std::to_string(port) + "/?v=1&client_id=" +
                      std::string(client_id) + "&encoding=json";
    bool usable = std::all_of(client_id.begin(), client_id.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7f && c != '#';
    });
    if (!usable) return base::fail("invalid WebSocket URL " + url);
    return url;
}

asio::awaitable<base::Result<Transport>> connect_websocket(std::string client_id, const ConnectOptions& options) {
    std::optional<base::Error> last_error;
    bool origin_rejected = false;
    // The range is inclusive: 6463 with a count of 10 ends at 6472. With a count of 0 the loop
    // never runs and the error says "no port to try".
    const int last_port = options.ws_first_port + options.ws_port_count - 1;
    for (int p = options.ws_first_port; p <= last_port; ++p) {
        const auto port = static_cast<std::uint16_t>(p);
        auto url = websocket_url(options.ws_host, port, client_id);
        if (!url) {
            last_error = std::move(url.error());
            continue;
        }
        PortAttempt attempt = co_await open_port(options, port, *url);
        if (attempt.timed_out) {
            last_error = base::Error("timed out connecting to port " + std::to_string(port));
            continue;
        }
        if (!attempt.stream) {
            const std::string& text = attempt.error.plain();
            // Stays set for the rest of the search. If port 6463 refuses the origin and 6464 to
            // 6472 refuse the connection, the final error still speaks of the origin, not of the
            // last port.
            if (attempt.declined && names_origin_rejection(text)) origin_rejected = true;
            PARLO_INFO(log_target, "WebSocket port " + std::to_string(port) + " failed: " + text);
            last_error = std::move(attempt.error);
            continue;
        }
        PARLO_INFO(log_target, "WebSocket connected on port " + std::to_string(port) + " (Origin " +
                                   options.ws_origin + ")");
        co_return Transport(std::make_unique<WebSocketLink>(std::move(*attempt.stream), options.ws_origin));
    }
    if (origin_rejected)
        co_return base::fail("Discord rejected the WebSocket origin " + options.ws_origin +
                       ". The app prefers Discord IPC, which does not need an RPC Origin. If both failed, make sure "
                       "the official Discord desktop app is running.");
    // Only the last failed port's error survives as the cause; earlier ones that did not time out
    // are in the log.
    base::Error cause = last_error ? std::move(*last_error) : base::Error("no port to try");
    co_return fail(std::move(cause).context("Can't find the Discord desktop app on the local WebSocket (ports " +
                                            std::to_string(options.ws_first_port) + "\u2013" +
                                            std::to_string(last_port) + ")."));
}

}  // namespace parlo::discord::link
