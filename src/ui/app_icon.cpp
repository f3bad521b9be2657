#include "ui/app_icon.hpp"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include <string>

#include "logging/log.hpp"

namespace parlo::ui {

QImage read_png(const QString& path, QString* error) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull() && error != nullptr) *error = reader.errorString();
    return image;
}

std::optional<QIcon> decode_app_icon() {
    QString error;
    const QImage image = read_png(QStringLiteral(":/icons/512x512.png"), &error);
    if (image.isNull()) {
        PARLO_WARN("parlo_lib::windows", "could not decode app icon: " + error.toStdString());
        return std::nullopt;
    }
    QIcon icon(QPixmap::fromImage(image));
    // Added as a picture: a file given to the icon would be read with every
    // plugin asked first.
    if (const QImage small = read_png(QStringLiteral(":/icons/128x128.png")); !small.isNull())
        icon.addPixmap(QPixmap::fromImage(small));
    return icon;
}

}  // namespace parlo::ui
