// Starts the process log in the folder given first, logs one line, then fails
// the way the second argument names: "thread-exception" (an exception leaves a
// thread the program started), "abort" or "access-violation".
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "logging/log.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // No crash dialog and no debugger: the process just ends.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    parlo::logging::init_logging(parlo::base::ConfigDir(std::filesystem::path(argv[1])));
    PARLO_INFO("parlo_lib", "before");
    const std::string how = argv[2];
    if (how == "thread-exception") {
        std::thread([] {
            parlo::logging::install_thread_fatal_hooks();
            throw std::runtime_error("boom");
        }).join();
    } else if (how == "abort") {
        std::abort();
    } else if (how == "access-violation") {
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    return 0;
}
