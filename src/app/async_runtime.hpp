#pragma once
// The async runtime: one Asio io_context served by a few worker threads for
// the life of the process. Background tasks (the RPC task, the Discord
// watcher, the debounced placement save, volume requests) run here; window
// work never does.
#include <boost/asio/io_context.hpp>

namespace parlo::app {

// The process-wide runtime, created (with its worker threads) on first use.
// Throws when the threads cannot be started; the entry turns that into the
// fatal "could not start the async runtime".
boost::asio::io_context& async_runtime();

}  // namespace parlo::app
