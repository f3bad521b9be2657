#include "app/platform_setup.hpp"

namespace parlo::app {
void choose_window_system() {}
}  // namespace parlo::app
