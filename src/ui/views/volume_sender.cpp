#include "ui/views/volume_sender.hpp"

#include <QPointer>
#include <QTimer>

namespace parlo::ui::views {

VolumeSender::VolumeSender(SendVolume send, QObject* parent) : QObject(parent), send_(std::move(send)) {}

void VolumeSender::push(double volume) {
    pending_ = volume;
    if (!running_) {
        running_ = true;
        next();
    }
}

void VolumeSender::next() {
    if (!pending_) {
        running_ = false;
        return;
    }
    const double volume = *pending_;
    pending_.reset();
    // The answer may come after the card closed: it then goes nowhere.
    QPointer<VolumeSender> self(this);
    send_(volume, [self](std::optional<QString> error) {
        if (!self) return;
        emit self->answered(std::move(error));
        QTimer::singleShot(volume_pause_ms, self, [self] {
            if (self) self->next();
        });
    });
}

}  // namespace parlo::ui::views
