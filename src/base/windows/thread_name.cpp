#include "base/thread_name.hpp"

#include <windows.h>

#include <string>

namespace parlo::lib {
void set_thread_name(std::thread& thread, const char* name) {
    const std::string narrow(name);
    const std::wstring wide(narrow.begin(), narrow.end());  // the names are ASCII
    SetThreadDescription(static_cast<HANDLE>(thread.native_handle()), wide.c_str());
}
}  // namespace parlo::lib
