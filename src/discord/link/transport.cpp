/*
 * Opens a link to Discord and passes JSON messages through it. connect_transport runs the pipe
 * search of connect_ipc and turns to connect_websocket only when that fails, so the caller gets
 * one live Transport or one error that names both causes. Sends then go straight to the link.
 * Reads look first at the given-up error, and next_message also at the messages that hold has put
 * aside, before they wait on the link.
 */
#include "discord/link/transport.hpp"

#include "discord/link/frame.hpp"
#include "discord/link/ipc_endpoint.hpp"
#include "discord/link/ipc_link.hpp"
#include "discord/link/ipc_search.hpp"
#include "logging/log.hpp"

namespace parlo::discord::link {

// Walks the names in order from first_ipc and stops at the first one that opens and takes the
// whole handshake. options is held by reference across the suspensions, so it must outlive the
// coroutine.
asio::awaitable<base::Result<Transport>> connect_ipc(std::string client_id, const ConnectOptions& options,
                                                     std::size_t first_ipc) {
    const std::string handshake = handshake_payload(client_id);
    std::optional<base::Error> last_error;
    const std::vector<std::string> names = ipc_endpoint_names(options.ipc_folders);
    for (std::size_t position = first_ipc; position < names.size(); ++position) {
        const std::string& name = names[position];
        IpcOpen opened = co_await open_ipc_endpoint(name);
        // A missing name leaves last_error alone, so the "no Discord IPC pipe found" text appears
        // only when no name from first_ipc on could even be tried.
        if (opened.missing) continue;
        if (!opened.stream) {
            PARLO_INFO(log_target, "pipe " + name + " not usable: " + opened.error.plain());
            last_error = std::move(opened.error);
            continue;
        }
        auto written =
            co_await write_frame(*opened.stream, static_cast<std::uint32_t>(IpcOpcode::handshake), handshake,
                                 Clock::now() + write_time_limit);
        if (!written) {
            PARLO_WARN(log_target, "IPC handshake write to " + name + " failed: " + written.error().chain());
            last_error = std::move(written.error());
            continue;  // dropping the stream closes it
        }
        PARLO_INFO(log_target, "IPC handshake sent on " + name + " (" + std::to_string(handshake.size()) +
                                   " bytes)");
        Transport transport(std::make_unique<IpcLink>(std::move(opened.stream), name));
        // Lets a caller resume the search behind this name: after position 2 it passes 3 as
        // first_ipc.
        transport.ipc_position = position;
        co_return std::move(transport);
    }
    if (last_error) co_return fail(std::move(*last_error));
    co_return base::fail("no Discord IPC pipe found (" + ipc_search_pattern(options.ipc_folders) + ")");
}

asio::awaitable<base::Result<Transport>> connect_transport(std::string client_id, const ConnectOptions& options,
                                                           std::size_t first_ipc) {
    // client_id is copied here, not moved, because the WebSocket attempt below still needs it.
    auto ipc = co_await connect_ipc(client_id, options, first_ipc);
    if (ipc) {
        PARLO_INFO(log_target, "connected via " + describe(*ipc));
        co_return ipc;
    }
    PARLO_WARN(log_target, "Discord IPC connect failed: " + ipc.error().chain());
    auto ws = co_await connect_websocket(client_id, options);
    if (ws) {
        PARLO_INFO(log_target, "connected via " + describe(*ws));
        co_return ws;
    }
    co_return base::fail("Can't find the Discord desktop app (IPC: " + ipc.error().plain() + "; WebSocket: " +
                   ws.error().plain() + "). Open the official Discord app, stay signed in, and try Connect again.");
}

asio::awaitable<base::Status> send_message(Transport& transport, const json& value) {
    co_return co_await transport.link().send(value);
}

// With 10000 messages waiting, the next call drops its message and the whole queue and records the
// error. Nothing resets given_up_, so no reader can carry on past the gap.
base::Status Transport::hold(json message) {
    if (given_up_) return fail(*given_up_);
    if (pending.size() >= max_pending_messages) {
        given_up_ = base::Error("Discord sent more than " + std::to_string(max_pending_messages) +
                          " events while Parlo waited for one reply.");
        pending.clear();
        return fail(*given_up_);
    }
    pending.push_back(std::move(message));
    return {};
}

asio::awaitable<base::Result<Received>> read_message(Transport& transport, Deadline deadline) {
    if (transport.given_up()) co_return fail(*transport.given_up());
    co_return co_await transport.link().read(deadline);
}

// A waiting message is returned without looking at the deadline, even one that has already passed.
// The deadline counts only once pending is empty.
asio::awaitable<base::Result<Received>> next_message(Transport& transport, Deadline deadline) {
    if (transport.given_up()) co_return fail(*transport.given_up());
    if (!transport.pending.empty()) {
        json oldest = std::move(transport.pending.front());
        transport.pending.pop_front();
        co_return Received::message(std::move(oldest));
    }
    co_return co_await transport.link().read(deadline);
}

std::string describe(const Transport& transport) { return transport.link().describe(); }

std::string_view kind_name(const Transport& transport) { return transport.link().kind_name(); }

}  // namespace parlo::discord::link
