#pragma once
// Gives a thread the name that debuggers and process lists show.
#include <thread>

namespace parlo::lib {
void set_thread_name(std::thread& thread, const char* name);
}  // namespace parlo::lib
