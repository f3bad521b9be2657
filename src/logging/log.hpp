#pragma once
// The logging facade every module writes through: a level, a target (the
// module, "parlo_lib::transport" and so on) and a message. Records below the
// maximum level (info) are dropped before their message is even formatted:
// use PARLO_LOG so the message expression is only evaluated when it is kept.
#include <functional>
#include <string>
#include <string_view>

namespace parlo::logging {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// True when a record of this level would be written (error, warn, info).
bool enabled(Level level);

// Writes one record (when enabled) as one whole line.
void write(Level level, std::string_view target, std::string_view message);

// Tests can watch records that pass the level filter; empty = stop watching.
using Observer = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_observer(Observer observer);

}  // namespace parlo::logging

#define PARLO_LOG(level, target, ...)                                      \
    do {                                                                   \
        if (::parlo::logging::enabled(level))                              \
            ::parlo::logging::write((level), (target), (__VA_ARGS__));     \
    } while (0)
#define PARLO_ERROR(target, ...) PARLO_LOG(::parlo::logging::Level::Error, target, __VA_ARGS__)
#define PARLO_WARN(target, ...) PARLO_LOG(::parlo::logging::Level::Warn, target, __VA_ARGS__)
#define PARLO_INFO(target, ...) PARLO_LOG(::parlo::logging::Level::Info, target, __VA_ARGS__)
#define PARLO_DEBUG(target, ...) PARLO_LOG(::parlo::logging::Level::Debug, target, __VA_ARGS__)
