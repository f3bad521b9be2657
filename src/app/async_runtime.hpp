#pragma once
// The async runtime, for the life of the process: one Asio io_context served
// by a few worker threads for the background tasks (the Discord watcher, the
// debounced placement save, the join-history writes, volume requests), and
// one served by a thread of its own for the RPC task, whose session answers
// every event Discord sends: on its own thread, handing a speaking event on
// never wakes another thread of the runtime. Window work runs on neither.
#include <boost/asio/io_context.hpp>

namespace parlo::app {

struct AsyncRuntime {
    boost::asio::io_context& workers;
    boost::asio::io_context& rpc_task;
};

// Starts the runtime with its threads; the entry calls it once, and the
// runtime is never destroyed (its threads end with the process). Throws
// when the threads cannot be started; the entry turns that into the fatal
// "could not start the async runtime".
AsyncRuntime start_async_runtime();

}  // namespace parlo::app
