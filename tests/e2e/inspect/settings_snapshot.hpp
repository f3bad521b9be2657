#pragma once
// The settings window as it is shown now: its window, the current tab, and
// every widget a person reads or works with, by its accessible name.
#include "screen_json.hpp"

namespace parlo::e2e::inspect {

// {"exists": false} while there is no settings window.
Json settings_snapshot();

}  // namespace parlo::e2e::inspect
