#pragma once
// The RPC task: the one long-lived coroutine that owns the connection to the
// Discord client. It takes RpcControl messages one at a time, runs at most one
// session, and reports every status change into the overlay state. It never
// retries by itself.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "discord/control.hpp"
#include "discord/session.hpp"

namespace parlo {
struct AppState;
class ShellPort;
}  // namespace parlo

namespace parlo::discord {

// The task body; returns when every control sender is gone. Runs itself on a
// strand of the executor it is spawned on, so a multi-threaded runtime is fine:
//     co_spawn(runtime, run_rpc_task(app, shell, std::move(receiver), {}), detached);
boost::asio::awaitable<void> run_rpc_task(AppState& app, ShellPort& shell, ControlReceiver control,
                                          RpcTaskOptions options);

// Starts the task on a strand of `executor` and stores its control sender in
// `app.control_sender` (replacing any earlier one). `app` and `shell` must
// outlive the task: in the program they live as long as the process.
void start_rpc_task(const boost::asio::any_io_executor& executor, AppState& app, ShellPort& shell,
                    RpcTaskOptions options = {});

}  // namespace parlo::discord
