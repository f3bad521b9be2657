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

struct Runtime {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
    std::vector<std::thread> workers;

    Runtime() {
        for (unsigned i = 0; i < worker_count; ++i) {
            workers.emplace_back([this] {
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
    // The workers end with the process; the runtime is never destroyed.
};

}  // namespace

boost::asio::io_context& start_async_runtime() { return (new Runtime())->io; }

}  // namespace parlo::app
