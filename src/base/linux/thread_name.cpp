#include "base/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace parlo::base {
void set_thread_name(std::thread& thread, const char* name) {
    // Linux keeps at most 15 characters of a thread's name.
    const std::string shortened = std::string(name).substr(0, 15);
    pthread_setname_np(thread.native_handle(), shortened.c_str());
}
}  // namespace parlo::base
