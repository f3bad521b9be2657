#pragma once
// Gives a thread the name that debuggers and process lists show.
#include <thread>

namespace parlo::base {
void set_thread_name(std::thread& thread, const char* name);
}  // namespace parlo::base
