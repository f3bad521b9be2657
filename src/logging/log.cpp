// Placeholder sink until the log file lands: keeps the level filter and the
// observer so other modules can log and be tested.
#include "logging/log.hpp"

#include <mutex>

namespace parlo::logging {
namespace {
std::mutex observer_mu;
Observer observer;
}  // namespace

bool enabled(Level level) { return level <= Level::Info; }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    std::lock_guard lock(observer_mu);
    if (observer) observer(level, target, message);
}

void set_observer(Observer o) {
    std::lock_guard lock(observer_mu);
    observer = std::move(o);
}

}  // namespace parlo::logging
