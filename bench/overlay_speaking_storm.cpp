// A speaking storm through the native overlay: one mark at a time handed to
// the model (a copy of the whole state, as the desktop takes it from the
// voice tracking), the rows merged, the changed part found and painted, in
// the list and in the only-speaking layout. A mark repaints one avatar's
// ring, so the painted area per mark stays that small whatever the
// channel's size; a channel of 100,000 members lays out only the rows on
// the window, and its memory is the model's and the view's.
#include <benchmark/benchmark.h>

#include "ui/views/avatar_loader.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_view.hpp"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <malloc.h>

#include <fstream>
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

// The heap in use, in MiB (what the process keeps freed for later is not counted).
double heap_mib() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident memory, in MiB.
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096 / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

void SpeakingStorm(benchmark::State& state) {
    const int members = int(state.range(0));
    const bool only_speaking = state.range(1) != 0;
    const double before = heap_mib();
    OverlayState s;
    s.status = parlo::discord::overlay::OverlayStatus::Connected;
    s.channel = parlo::discord::overlay::OverlayChannel{"1", "Storm"};
    for (int i = 0; i < members; ++i) {
        OverlayUser u;
        u.id = std::to_string(100000000000000000LL + i);
        u.username = u.display_name = "Member " + std::to_string(i);
        s.users.push_back(u);
    }
    const double with_state = heap_mib();
    auto model = std::make_unique<OverlayModel>();
    NoNetwork network;
    AvatarLoader avatars(&network);
    auto view = std::make_unique<OverlayView>(*model, avatars, OverlayActions{});
    // Small channels on a window that shows every row; a huge one on the
    // overlay's own size.
    view->resize(320, members <= 100 ? 52 + 16 + members * 42 : 480);
    view->show();
    model->set_view_options({.only_speaking = only_speaking});
    model->set_state(s);
    settle();
    const double with_overlay = heap_mib();

    std::size_t next = 0;
    double painted = 0;
    std::int64_t marks = 0;
    for (auto _ : state) {
        OverlayUser& u = s.users[next++ % s.users.size()];
        u.speaking = !u.speaking;
        model->set_state(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(view->window(), QEvent::UpdateLater);
        const QRect r = view->last_painted().boundingRect();
        painted += double(r.width()) * r.height();
        ++marks;
    }
    state.counters["painted_px_per_mark"] = painted / double(std::max<std::int64_t>(marks, 1));
    state.counters["marks_per_s"] = benchmark::Counter(double(marks), benchmark::Counter::kIsRate);
    state.counters["state_MiB"] = with_state - before;
    state.counters["model_view_MiB"] = with_overlay - with_state;
    state.counters["process_MiB"] = resident_mib();
    view.reset();
    model.reset();
}

// Members joining a channel of 100,000: each join merges the rows anew.
void JoinsIntoAHugeChannel(benchmark::State& state) {
    OverlayState s;
    s.status = parlo::discord::overlay::OverlayStatus::Connected;
    s.channel = parlo::discord::overlay::OverlayChannel{"1", "Storm"};
    for (int i = 0; i < 100'000; ++i) {
        OverlayUser u;
        u.id = std::to_string(100000000000000000LL + i);
        u.username = u.display_name = "Member " + std::to_string(i);
        s.users.push_back(u);
    }
    OverlayModel model;
    NoNetwork network;
    AvatarLoader avatars(&network);
    OverlayView view(model, avatars, OverlayActions{});
    view.resize(320, 480);
    view.show();
    model.set_state(s);
    settle();
    std::int64_t joins = 0;
    for (auto _ : state) {
        OverlayUser u;
        u.id = std::to_string(200000000000000000LL + joins);
        u.username = u.display_name = "Joined " + std::to_string(joins);
        s.users.insert(s.users.begin() + std::ptrdiff_t((joins * 7919) % s.users.size()), u);
        model.set_state(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateLater);
        ++joins;
    }
    state.counters["process_MiB"] = resident_mib();
}

}  // namespace

BENCHMARK(JoinsIntoAHugeChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(SpeakingStorm)
    ->ArgNames({"members", "only_speaking"})
    ->ArgsProduct({{5, 25, 99}, {0, 1}})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
