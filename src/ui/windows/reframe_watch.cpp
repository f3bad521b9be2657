#include "ui/reframe_watch.hpp"

namespace parlo::windows {
// A window that ignores input keeps doing so whatever the desktop does with
// it: nothing to watch.
Status watch_reframing(std::uintptr_t, std::function<void()>) { return {}; }
}  // namespace parlo::windows
