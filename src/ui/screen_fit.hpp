#pragma once
// Keeping the program's windows on the screens: a window is moved (and
// shrunk, when larger) to lie wholly on the available area of one screen, in
// Qt's logical pixels, so at any scale factor. Main thread.
#include <functional>

class QObject;
class QRect;
class QWidget;

namespace parlo::ui {

// Gives the window the outer frame `frame` (logical pixels), fitted onto a
// screen (storage::fit_onto_screens). True when it was moved or resized.
bool place_onto_screen(QWidget* window, const QRect& frame);

// Fits the window's outer frame onto a screen where it stands.
bool fit_onto_screen(QWidget* window);

// Runs `changed` whenever a screen comes or goes or the available area of one
// changes, for as long as `context` lives: on the next turn of the event
// loop, once Qt has settled the screens. `changing`, when given, runs at
// once, before Qt or the window manager move any window for it.
void watch_screens(QObject* context, std::function<void()> changed, std::function<void()> changing = {});

}  // namespace parlo::ui
