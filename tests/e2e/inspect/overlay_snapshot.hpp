#pragma once
// The overlay window as it is drawn now: its window, the model's state and
// look, every row with its marks and rectangles, the toolbar and the empty
// panel, the toast, an open user card and the input region.
#include "screen_json.hpp"

class QWidget;

namespace parlo::e2e::inspect {

// The top-level window named `name` ("parlo-overlay", "parlo-settings").
QWidget* top_level(const char* name);

// {"exists": false} while there is no overlay window.
Json overlay_snapshot();

}  // namespace parlo::e2e::inspect
