#include "ui/foreground_permission.hpp"

#include <windows.h>

namespace parlo::windows {
void allow_any_process_foreground() { AllowSetForegroundWindow(ASFW_ANY); }
}  // namespace parlo::windows
