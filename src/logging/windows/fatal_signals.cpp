// Windows: an unhandled structured exception (access violation and the like)
// writes a PANIC line; the system's usual handling then ends the process.
#include "logging/fatal_hooks.hpp"

#include <windows.h>

#include <csignal>

namespace parlo::logging {
namespace {

// Returns string literals, so the text for the PANIC line needs no memory or formatting while the
// process is already failing.
const char* describe(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "fatal exception EXCEPTION_ACCESS_VIOLATION (invalid memory access)";
        case EXCEPTION_STACK_OVERFLOW: return "fatal exception EXCEPTION_STACK_OVERFLOW (stack overflow)";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "fatal exception EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "fatal exception EXCEPTION_INT_DIVIDE_BY_ZERO (arithmetic error)";
        case EXCEPTION_IN_PAGE_ERROR: return "fatal exception EXCEPTION_IN_PAGE_ERROR (bus error)";
        default: return "fatal exception (unhandled structured exception)";
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    write_panic_line_from_signal(describe(info->ExceptionRecord->ExceptionCode));
    // Continuing the search lets the system's own crash handling run after the line is written;
    // claiming the exception as handled here would skip it.
    return EXCEPTION_CONTINUE_SEARCH;
}

// Needed beside the exception filter because abort() raises a signal, not a structured exception.
// When this returns, abort() still ends the process.
void on_abort(int) { write_panic_line_from_signal("fatal signal SIGABRT (aborted)"); }

}  // namespace

// Both hooks hold for the whole process and replace what was set before; the previous filter and
// handler are not kept or called.
void install_fatal_signal_hook() {
    ::SetUnhandledExceptionFilter(on_unhandled_exception);
    ::signal(SIGABRT, on_abort);
}

}  // namespace parlo::logging
