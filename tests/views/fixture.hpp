#pragma once
// What the view tests share: members and states made in a line, a network
// that serves pictures from a table and notes every address asked for, the
// overlay with a clock the test moves, and reading back its pixels.
#include "ui/views/avatar_loader.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_view.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace parlo::ui::views::testing {

using discord::overlay::OverlayState;
using discord::overlay::OverlayStatus;
using discord::overlay::OverlayUser;

struct Marks {
    bool speaking = false, muted = false, deafened = false, server_muted = false, server_deafened = false;
};

inline OverlayUser member(std::string id, std::string name, Marks m = {}) {
    OverlayUser u;
    u.id = std::move(id);
    u.username = name;
    u.display_name = std::move(name);
    u.speaking = m.speaking;
    u.self_muted = m.muted;
    u.self_deafened = m.deafened;
    u.server_muted = m.server_muted;
    u.server_deafened = m.server_deafened;
    return u;
}

inline OverlayState in_channel(std::vector<OverlayUser> users, std::string channel = "1", std::string name = "Late Night Raid") {
    OverlayState s;
    s.status = OverlayStatus::Connected;
    s.channel = discord::overlay::OverlayChannel{std::move(channel), std::move(name)};
    s.users = std::move(users);
    return s;
}

// Runs the event loop until `done` holds or `ms` pass.
inline bool wait_until(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class TableReply : public QNetworkReply {
public:
    TableReply(const QNetworkRequest& request, int status, QByteArray body, QObject* parent)
        : QNetworkReply(parent), body_(std::move(body)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (status >= 400) setError(QNetworkReply::ContentNotFoundError, QStringLiteral("not found"));
        open(QIODevice::ReadOnly);
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            if (!body_.isEmpty()) emit readyRead();
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return body_.size() - at_ + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, body_.size() - at_);
        std::memcpy(data, body_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 at_ = 0;
};

// Serves `pictures` by address; anything else is a 404. Nothing leaves the machine.
class TableNetwork : public QNetworkAccessManager {
public:
    QMap<QString, QByteArray> pictures;
    std::vector<QUrl> asked;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
        asked.push_back(request.url());
        const auto found = pictures.find(request.url().toString());
        return found == pictures.end() ? new TableReply(request, 404, {}, this)
                                       : new TableReply(request, 200, *found, this);
    }
};

// A picture of one colour in a format Qt writes.
QByteArray picture_bytes(QColor colour, const char* format, int side = 64);

struct Recorded {
    std::vector<std::string> calls;
    std::optional<storage::SettingsView> answer;  // what settings changes return
    std::function<void(ActionDone)> profile = [](ActionDone done) { done(std::nullopt); };
    std::function<void(double, ActionDone)> volume = [](double, ActionDone done) { done(std::nullopt); };
    std::vector<double> volumes;
};

OverlayActions record_into(Recorded& r);

storage::SettingsView settings_with(std::function<void(storage::Settings&)> change, bool credentials = true);

// The overlay at a fixed size, its time in the test's hands.
struct Overlay {
    std::int64_t now = 10'000;
    Recorded recorded;
    TableNetwork network;
    OverlayModel model;
    AvatarLoader avatars{&network};
    OverlayView view;

    explicit Overlay(QSize size = {320, 480});
    // Moves the clock and lets the model and the view catch up.
    void advance(std::int64_t ms);
    void settle();  // runs the event loop a moment (replies, paints)
    QImage shot();
};

// The pointer on the view: a left click, a press alone, a move, a right-click.
void click(QWidget& w, QPoint at);
void press(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void hover(QWidget& w, QPoint at);
void right_click(QWidget& w, QPoint at);
void key(QWidget& w, int key);

// Pixels of `image` inside `area` whose colour is within `tolerance` of `colour`.
int count_near(const QImage& image, const QRect& area, QColor colour, int tolerance = 40);

}  // namespace parlo::ui::views::testing
