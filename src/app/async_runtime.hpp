#pragma once
// The async runtime: one Asio io_context served by a few worker threads for
// the life of the process. Background tasks (the RPC task, the Discord
// watcher, the debounced placement save, volume requests) run here; window
// work never does.
#include <boost/asio/io_context.hpp>

namespace parlo::app {

// Starts the runtime with its worker threads; the entry calls it once, and
// the runtime is never destroyed (its workers end with the process). Throws
// when the threads cannot be started; the entry turns that into the fatal
// "could not start the async runtime".
boost::asio::io_context& start_async_runtime();

}  // namespace parlo::app
