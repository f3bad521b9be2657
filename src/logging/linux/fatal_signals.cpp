// Linux: fatal signals write a PANIC line, then end the process through the
// signal's default action (a core dump where the system keeps them).
#include "logging/fatal_hooks.hpp"

#include <csignal>
#include <cstring>

namespace parlo::logging {
namespace {

struct FatalSignal {
    int number;
    const char* description;
};

constexpr FatalSignal fatal_signals[] = {
    {SIGSEGV, "fatal signal SIGSEGV (invalid memory access)"},
    {SIGABRT, "fatal signal SIGABRT (aborted)"},
    {SIGBUS, "fatal signal SIGBUS (bus error)"},
    {SIGFPE, "fatal signal SIGFPE (arithmetic error)"},
    {SIGILL, "fatal signal SIGILL (illegal instruction)"},
};

// Lets the handler run even when the stack has overflowed.
alignas(16) char alternate_stack[64 * 1024];

void on_fatal_signal(int number) {
    for (const auto& s : fatal_signals) {
        if (s.number == number) write_panic_line_from_signal(s.description);
    }
    // Restore the default action and deliver the signal again; a fault
    // re-raises itself when the handler returns to the faulting instruction.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

void install_fatal_signal_hook() {
    stack_t ss{};
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    (void)::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const auto& s : fatal_signals) (void)::sigaction(s.number, &sa, nullptr);
}

}  // namespace parlo::logging
