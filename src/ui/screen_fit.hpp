#pragma once
// Keeping the program's windows on the screens: a window is moved (and
// shrunk, when larger) to lie wholly on the available area of one screen, in
// Qt's logical pixels, so at any scale factor. Main thread.
#include <functional>

class QObject;
class QWidget;

namespace parlo::ui {

// Fits the window's outer frame onto a screen (storage::fit_onto_screens).
// True when it was moved or resized.
bool fit_onto_screen(QWidget* window);

// Runs `changed` whenever a screen comes or goes or the available area of one
// changes, for as long as `context` lives.
void watch_screens(QObject* context, std::function<void()> changed);

}  // namespace parlo::ui
