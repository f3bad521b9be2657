#include "ui/external_overlay.hpp"

namespace parlo::ui {
// No compositor on Windows asks for a mark: the topmost band is enough.
base::Status mark_external_overlay(std::uintptr_t) { return {}; }
}  // namespace parlo::ui
