#pragma once
// The desktop's own wish for reduced motion: the program reads it from the
// system and passes it on with the view options. Linux: GNOME's "enable-animations" through GSettings, when its
// schema is installed; Windows: the client-area animations of the system's
// visual effects.
#include <optional>

namespace parlo::ui {

// True when the desktop turned its animations off, false when they are on;
// none where the system does not say.
std::optional<bool> desktop_asks_reduced_motion();

}  // namespace parlo::ui
