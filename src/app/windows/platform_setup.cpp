#include "app/platform_setup.hpp"

namespace parlo::app {
void choose_window_system() {}
// The web engine's sandbox works for administrators on Windows.
bool running_privileged() { return false; }
}  // namespace parlo::app
