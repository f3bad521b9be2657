#include "app/async_runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.hpp"

namespace parlo::app {
namespace {

constexpr unsigned worker_count = 2;

// One io_context and the threads that serve it.
struct Served {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
    std::vector<std::thread> threads;

    Served(unsigned count, int concurrency_hint) : io(concurrency_hint) {
        for (unsigned i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                logging::install_thread_fatal_hooks();
                for (;;) {
                    try {
                        io.run();
                        return;
                    } catch (const std::exception& e) {
                        // A task that throws must not take the runtime down with it.
                        PARLO_ERROR("parlo_lib", std::string("background task failed: ") + e.what());
                    }
                }
            });
        }
    }
    // The threads end with the process; the runtime is never destroyed.
};

}  // namespace

AsyncRuntime start_async_runtime() {
    auto* workers = new Served(worker_count, BOOST_ASIO_CONCURRENCY_HINT_DEFAULT);
    auto* rpc_task = new Served(1, 1);
    return {workers->io, rpc_task->io};
}

}  // namespace parlo::app
