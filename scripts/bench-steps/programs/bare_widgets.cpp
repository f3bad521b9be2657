// The floor the whole program's figures are set against: a bare Qt Widgets
// window like the overlay (frameless, translucent, on top, 320 x 480) that
// paints rows of members with QPainter (avatar disc with its letter, speaking
// ring, name pill) and does nothing else.
//
// Usage: bare-widgets [MEMBERS]   (10 rows unless given)
// A line "storm RATE COUNT" on stdin flips the rings of the members after the
// first, one after the other, RATE times a second until COUNT flips, as the
// simulator's storm flips speaking; only a row in sight is repainted. A line
// "flip ROW" flips one row's ring.
// Stdout: "painted T" after the first paint, "done SENT" after a storm,
// "flipped T" after a flip (T in milliseconds of the wall clock).
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The overlay's sizes: rows below its toolbar, avatar and ring, the pill.
constexpr double list_top = 56, list_left = 8, row_height = 42, row_pad = 3;
constexpr double avatar = 36, avatar_border = 2, ring = 3, row_gap = 8;
constexpr double pill_pad_x = 8, pill_pad_y = 4, pill_radius = 8;

const QColor accent = QColor::fromRgb(0x23, 0xa5, 0x5a);
const QColor accent_soft = QColor::fromRgb(0x23, 0xa5, 0x5a, 0x73);
const QColor avatar_back = QColor::fromRgb(0x2b, 0x2d, 0x31);
const QColor pill_back = QColor::fromRgb(0x16, 0x18, 0x1c, 0xe0);
const QColor text = QColor::fromRgb(0xf2, 0xf3, 0xf5);

double wall_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

struct Row {
    QString name;
    QString letter;
    QColor disc;
    bool speaking = false;
};

class Floor : public QWidget {
public:
    explicit Floor(int members) {
        setWindowTitle(QStringLiteral("bare-widgets"));
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        resize(320, 480);
        font_.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"), QStringLiteral("DejaVu Sans")});
        font_.setPixelSize(14);
        font_.setWeight(QFont::DemiBold);
        letter_font_ = font_;
        letter_font_.setPixelSize(15);
        letter_font_.setWeight(QFont::Bold);
        for (int i = 0; i < members; ++i) {
            const QString n = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            rows_.push_back({QStringLiteral("Member ") + n, QStringLiteral("M"),
                             QColor::fromHslF(float((i * 47) % 360) / 360.0f, 0.45f, 0.42f)});
        }
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void flip(int row) {
        if (row < 0 || std::size_t(row) >= rows_.size()) return;
        flip_row(std::size_t(row));
        std::printf("flipped %.3f\n", wall_ms());
        std::fflush(stdout);
    }

    void storm(int rate, long count) {
        rate_ = rate;
        count_ = count;
        sent_ = 0;
        next_ = 0;
        clock_.start();
        timer_.start(std::max(1, 1000 / rate));
        tick();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(event->rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QFontMetricsF fm(font_);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const double top = list_top + double(i) * row_height;
            if (top >= height()) break;
            if (!event->rect().intersects(QRectF(0, top, width(), row_height).toAlignedRect())) continue;
            paint_row(p, fm, rows_[i], top);
        }
        if (!painted_) {
            painted_ = true;
            std::printf("painted %.3f\n", wall_ms());
            std::fflush(stdout);
        }
    }

private:
    static QRectF avatar_box(double top) { return {list_left, top + row_pad, avatar, avatar}; }

    void paint_row(QPainter& p, const QFontMetricsF& fm, const Row& row, double top) {
        const QRectF box = avatar_box(top);
        p.setPen(Qt::NoPen);
        if (row.speaking) {
            p.setBrush(accent_soft);
            p.drawEllipse(box.adjusted(-ring, -ring, ring, ring));
            p.setBrush(accent);
            p.drawEllipse(box);
        }
        const QRectF inner = box.adjusted(avatar_border, avatar_border, -avatar_border, -avatar_border);
        QPainterPath circle;
        circle.addEllipse(inner);
        p.fillPath(circle, avatar_back);
        p.fillPath(circle, row.disc);
        p.setPen(Qt::white);
        p.setFont(letter_font_);
        p.drawText(inner, Qt::AlignCenter, row.letter);

        const double line = fm.height();
        const double centre = box.center().y();
        const QRectF pill(box.right() + row_gap, centre - line / 2 - pill_pad_y, fm.horizontalAdvance(row.name) + 2 * pill_pad_x,
                          line + 2 * pill_pad_y);
        QPainterPath path;
        path.addRoundedRect(pill, pill_radius, pill_radius);
        p.fillPath(path, pill_back);
        p.setPen(text);
        p.setFont(font_);
        p.drawText(pill.adjusted(pill_pad_x, pill_pad_y, -pill_pad_x, -pill_pad_y), Qt::AlignLeft | Qt::AlignVCenter, row.name);
    }

    void flip_row(std::size_t i) {
        rows_[i].speaking = !rows_[i].speaking;
        const double top = list_top + double(i) * row_height;
        if (top < height()) update(avatar_box(top).adjusted(-ring - 1, -ring - 1, ring + 1, ring + 1).toAlignedRect());
    }

    // Catches up on ticks a busy loop delayed, so the average rate holds.
    void tick() {
        const long due = long(std::floor(double(clock_.elapsed()) * rate_ / 1000.0)) + 1;
        while (sent_ < due && sent_ < count_) {
            flip_row(1 + std::size_t(next_++ % long(rows_.size() - 1)));
            ++sent_;
        }
        if (sent_ >= count_) {
            timer_.stop();
            std::printf("done %ld\n", sent_);
            std::fflush(stdout);
        }
    }

    std::vector<Row> rows_;
    QFont font_, letter_font_;
    QTimer timer_;
    QElapsedTimer clock_;
    int rate_ = 1;
    long count_ = 0, sent_ = 0, next_ = 0;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int members = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    Floor floor(members);
    floor.show();
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            int rate = 0;
            long count = 0;
            int row = 0;
            if (std::sscanf(pending.c_str(), "storm %d %ld", &rate, &count) == 2 && rate > 0 && count > 0) floor.storm(rate, count);
            else if (std::sscanf(pending.c_str(), "flip %d", &row) == 1) floor.flip(row);
        }
    });
    return app.exec();
}
