#include "ui/foreground_permission.hpp"

namespace parlo::ui {
// X11 window managers let a newly opened program take the focus on their own
// terms; there is no permission to hand over.
void allow_any_process_foreground() {}
}  // namespace parlo::ui
