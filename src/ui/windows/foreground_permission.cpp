/*
 * Lets any process take the foreground next, through Windows' ASFW_ANY.
 */
#include "ui/foreground_permission.hpp"

#include <windows.h>

namespace parlo::ui {
void allow_any_process_foreground() { AllowSetForegroundWindow(ASFW_ANY); }
}  // namespace parlo::ui
