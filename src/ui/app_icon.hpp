#pragma once
// The application icon compiled into the program (512 x 512), used for both
// windows and the tray.
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

namespace parlo::ui {

// Decodes the embedded icon; logs "could not decode app icon: ..." and
// returns none when it cannot. On the main thread.
std::optional<QIcon> decode_app_icon();

// A PNG file read by Qt's own reader, without asking (and so loading) every
// image-format plugin whether it reads PNG; a null image when it cannot.
// `error` gets the reader's reason.
QImage read_png(const QString& path, QString* error = nullptr);

}  // namespace parlo::ui
