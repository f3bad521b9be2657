#pragma once
// Hands a card's volume changes to Discord one at a time: one value waits,
// at most one request is on its way, and a short pause follows each answer,
// so a fast drag sends the first value, then the newest after each answer,
// and always the last one.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace parlo::ui::views {

inline constexpr int volume_pause_ms = 50;

// Calls `done` once with none on success or the failure's text.
using VolumeDone = std::function<void(std::optional<QString> error)>;
using SendVolume = std::function<void(double volume, VolumeDone done)>;

class VolumeSender : public QObject {
    Q_OBJECT
public:
    VolumeSender(SendVolume send, QObject* parent = nullptr);
    void push(double volume);

signals:
    // After each answer: none when it went through, else its text.
    void answered(std::optional<QString> error);

private:
    void next();

    SendVolume send_;
    std::optional<double> pending_;
    bool running_ = false;
};

}  // namespace parlo::ui::views
