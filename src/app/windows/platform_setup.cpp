/*
 * Both platform steps are empty on Windows, so calling them changes nothing.
 */
#include "app/platform_setup.hpp"

namespace parlo::app {
void choose_window_system() {}

void tune_memory() {}
}  // namespace parlo::app
