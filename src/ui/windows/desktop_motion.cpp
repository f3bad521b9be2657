#include "ui/desktop_motion.hpp"

#include <windows.h>

namespace parlo::ui {

std::optional<bool> desktop_asks_reduced_motion() {
    // The "Animation effects" switch of the accessibility settings (in the
    // classic visual effects: animating controls and elements inside windows).
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0)) return std::nullopt;
    return animations == FALSE;
}

}  // namespace parlo::ui
