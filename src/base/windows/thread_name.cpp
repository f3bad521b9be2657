// Windows: SetThreadDescription, looked up at run time (it arrived in
// Windows 10 1607 and older SDK headers lack it).
#include "base/thread_name.hpp"

#include <windows.h>
#if defined(__MINGW32__)
#include <pthread.h>
#endif

#include <string>

namespace parlo::base {
namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// The thread's Win32 handle: MSVC's std::thread holds one, mingw-w64's POSIX
// runtime holds a pthread_t that knows it.
HANDLE win32_handle(std::thread& thread) {
#if defined(__MINGW32__)
    return static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
#else
    return static_cast<HANDLE>(thread.native_handle());
#endif
}

}  // namespace

void set_thread_name(std::thread& thread, const char* name) {
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) return;
    const std::string narrow(name);
    const std::wstring wide(narrow.begin(), narrow.end());  // the names are ASCII
    set_description(win32_handle(thread), wide.c_str());
}

}  // namespace parlo::base
