#pragma once
// The RPC task: the one long-lived coroutine that owns the connection to the
// Discord client. It takes RpcControl messages one at a time, runs at most one
// session, and reports every status change into the overlay state. It never
// retries by itself.
#include <boost/asio/awaitable.hpp>

#include "discord/rpc/control.hpp"
#include "discord/session/session.hpp"

namespace parlo::discord::session {

// The task body; returns when every control sender is gone. Runs itself on a
// strand of the executor it is spawned on, so a multi-threaded runtime is fine:
//     co_spawn(runtime, run_rpc_task(host, std::move(receiver), {}), detached);
boost::asio::awaitable<void> run_rpc_task(discord::overlay::SessionHost& host, discord::rpc::ControlReceiver control,
                                          RpcTaskOptions options);

}  // namespace parlo::discord::session
