#pragma once
// Puts a window at the top of the always-on-top band without moving, sizing
// or activating it. Main thread only; failures are ignored.
class QWidget;

namespace parlo::ui::topmost {
void raise_to_top(QWidget* window);
}  // namespace parlo::ui::topmost
