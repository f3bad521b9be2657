#include "ui/reframe_watch.hpp"

namespace parlo::ui {
// A window that ignores input keeps doing so whatever the desktop does with
// it: nothing to watch.
base::Status watch_reframing(std::uintptr_t, std::function<void()>) { return {}; }
}  // namespace parlo::ui
