#pragma once
// The application icon compiled into the program (512 x 512), used for both
// windows and the tray.
#include <QIcon>

#include <optional>

namespace parlo::ui {

// Decodes the embedded icon; logs "could not decode app icon: ..." and
// returns none when it cannot.
std::optional<QIcon> decode_app_icon();

}  // namespace parlo::ui
