/*
 * Decodes the embedded large image at once, so that a broken one is noticed here and not when the
 * icon is drawn.
 */
#include "ui/app_icon.hpp"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "logging/log.hpp"

namespace parlo::ui {

std::optional<QIcon> decode_app_icon() {
    QImageReader reader(QStringLiteral(":/icons/512x512.png"), "png");
    const QImage image = reader.read();
    if (image.isNull()) {
        PARLO_WARN("parlo_lib::windows", "could not decode app icon: " + reader.errorString().toStdString());
        return std::nullopt;
    }
    QIcon icon(QPixmap::fromImage(image));
    // The smaller image is optional: without it the icon has only the large one.
    if (QFile::exists(QStringLiteral(":/icons/128x128.png"))) icon.addFile(QStringLiteral(":/icons/128x128.png"));
    return icon;
}

}  // namespace parlo::ui
