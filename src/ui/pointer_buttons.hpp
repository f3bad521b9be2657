#pragma once
// Whether a mouse button is held right now, anywhere on the screen (also
// while the window manager has grabbed the pointer to move or resize a
// window). Main thread.
namespace parlo::ui {

bool pointer_button_held();

}  // namespace parlo::ui
