#include "ui/app_icon.hpp"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include <future>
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

namespace {

struct DecodedImage {
    QImage image;
    std::string error;
};

DecodedImage read_embedded_image() {
    QString error;
    DecodedImage decoded{read_png(QStringLiteral(":/icons/512x512.png"), &error), {}};
    if (decoded.image.isNull()) decoded.error = error.toStdString();
    return decoded;
}

// The read begun early, taken once.
std::future<DecodedImage>& begun_read() {
    static std::future<DecodedImage> read;
    return read;
}

}  // namespace

void begin_app_icon_decode() {
    std::future<DecodedImage>& read = begun_read();
    if (read.valid()) return;
    try {
        read = std::async(std::launch::async, [] {
            logging::install_thread_fatal_hooks();
            return read_embedded_image();
        });
    } catch (const std::system_error&) {
        // No thread to spare: decode_app_icon reads it itself.
    }
}

std::optional<QIcon> decode_app_icon() {
    std::future<DecodedImage>& read = begun_read();
    const DecodedImage decoded = read.valid() ? read.get() : read_embedded_image();
    if (decoded.image.isNull()) {
        PARLO_WARN("parlo_lib::windows", "could not decode app icon: " + decoded.error);
        return std::nullopt;
    }
    QIcon icon(QPixmap::fromImage(decoded.image));
    // Added as a picture: a file given to the icon would be read with every
    // plugin asked first.
    if (const QImage small = read_png(QStringLiteral(":/icons/128x128.png")); !small.isNull())
        icon.addPixmap(QPixmap::fromImage(small));
    return icon;
}

}  // namespace parlo::ui
