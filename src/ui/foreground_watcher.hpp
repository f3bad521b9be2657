#pragma once
// The topmost keeper's trigger: a system-wide notice that the foreground
// (active) window changed, delivered on the main thread. Installed once,
// never removed.
#include <functional>

#include "base/error.hpp"

namespace parlo::ui::topmost {

// Calls `on_change` on the main thread after each foreground change.
base::Status watch_foreground_changes(std::function<void()> on_change);

}  // namespace parlo::ui::topmost
