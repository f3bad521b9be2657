// A speaking storm through the native overlay: 99 members, one mark at a
// time handed to the model, the rows merged, the changed part found and
// painted. A mark repaints one avatar's ring, so the painted area per mark
// stays that small whatever the channel's size.
#include <benchmark/benchmark.h>

#include "ui/views/avatar_loader.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_view.hpp"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <string>

namespace {

using namespace parlo::ui::views;
using parlo::discord::overlay::OverlayState;
using parlo::discord::overlay::OverlayUser;

// Answers every picture with a failure at once: nothing leaves the machine.
class NoNetwork : public QNetworkAccessManager {
    class Refused : public QNetworkReply {
    public:
        Refused(const QNetworkRequest& r, QObject* parent) : QNetworkReply(parent) {
            setRequest(r);
            setUrl(r.url());
            setError(QNetworkReply::ConnectionRefusedError, QStringLiteral("refused"));
            open(QIODevice::ReadOnly);
            QTimer::singleShot(0, this, [this] { emit finished(); });
        }
        void abort() override {}
        qint64 readData(char*, qint64) override { return -1; }
    };

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& r, QIODevice*) override { return new Refused(r, this); }
};

void SpeakingStorm(benchmark::State& state) {
    const int members = int(state.range(0));
    OverlayModel model;
    NoNetwork network;
    AvatarLoader avatars(&network);
    OverlayView view(model, avatars, {});
    view.resize(320, 52 + 16 + members * 42);
    view.show();
    OverlayState s;
    s.status = parlo::discord::overlay::OverlayStatus::Connected;
    s.channel = parlo::discord::overlay::OverlayChannel{"1", "Storm"};
    for (int i = 0; i < members; ++i) {
        OverlayUser u;
        u.id = std::to_string(100000000000000000LL + i);
        u.username = u.display_name = "Member " + std::to_string(i);
        s.users.push_back(u);
    }
    model.set_state(s);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    std::size_t next = 0;
    double painted = 0;
    std::int64_t marks = 0;
    for (auto _ : state) {
        OverlayUser& u = s.users[next++ % s.users.size()];
        u.speaking = !u.speaking;
        model.set_state(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateLater);
        const QRect r = view.last_painted().boundingRect();
        painted += double(r.width()) * r.height();
        ++marks;
    }
    state.counters["painted_px_per_mark"] = painted / double(std::max<std::int64_t>(marks, 1));
    state.counters["marks_per_s"] = benchmark::Counter(double(marks), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SpeakingStorm)->Arg(5)->Arg(25)->Arg(99)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
