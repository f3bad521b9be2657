#include "lib/thread_name.hpp"

#include <pthread.h>

namespace parlo::lib {
void set_thread_name(std::thread& thread, const char* name) {
    pthread_setname_np(thread.native_handle(), name);  // at most 15 characters
}
}  // namespace parlo::lib
