/*
 * Puts a real overlay view on a model, an avatar store and recorded actions, and gives tests the
 * means to act on it and see the result. Input helpers send Qt events straight to a widget, the
 * view answers through its actions, and these write into Recorded, whose stubs decide the reply.
 * Time is a plain number that moves only in advance(), so fades and delays can be tested to the
 * millisecond. What was drawn is judged by counting pixels of a colour in a grabbed image.
 */
#include "fixture.hpp"

#include <QBuffer>
#include <QApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>

namespace parlo::ui::views::testing {

QByteArray picture_bytes(QColor colour, const char* format, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The actions hold a reference to r, so it has to outlive them, and a test may change its answer
// or stubs after the view is built.
OverlayActions record_into(Recorded& r) {
    OverlayActions a;
    a.set_pinned = [&r](bool v) {
        r.calls.push_back(v ? "set_pinned true" : "set_pinned false");
        // With an answer set, the change is kept in it, so later calls return earlier changes too.
        // Without one, the empty answer goes back as it is.
        if (r.answer) r.answer->settings.pinned = v;
        return r.answer;
    };
    a.set_click_through = [&r](bool v) {
        r.calls.push_back(v ? "set_click_through true" : "set_click_through false");
        if (r.answer) r.answer->settings.click_through = v;
        return r.answer;
    };
    a.set_alignment = [&r](storage::Alignment al) {
        r.calls.push_back(std::string("set_alignment ") + std::string(storage::alignment_name(al)));
        if (r.answer) r.answer->settings.alignment = al;
        return r.answer;
    };
    a.open_settings = [&r] { r.calls.push_back("open_settings"); };
    a.connect_discord = [&r] { r.calls.push_back("connect_discord"); };
    a.start_window_drag = [&r] { r.calls.push_back("start_window_drag"); };
    a.card.open_profile = [&r](const std::string& id, ActionDone done) {
        r.calls.push_back("open_discord_profile " + id);
        r.profile(std::move(done));
    };
    a.card.set_volume = [&r](const std::string&, double volume, ActionDone done) {
        // Noted before the stub runs, so the volume is on record even while its answer is held
        // back.
        r.volumes.push_back(volume);
        r.volume(volume, std::move(done));
    };
    return a;
}

storage::SettingsView settings_with(std::function<void(storage::Settings&)> change, bool credentials) {
    storage::SettingsView v;
    v.has_credentials = credentials;
    change(v.settings);
    return v;
}

Overlay::Overlay(QSize size) : view(model, avatars, record_into(recorded)) {
    // The clock reads this object's own field through the captured pointer, so an Overlay must
    // stay where it was built.
    model.set_clock([this] { return now; });
    view.resize(size);
    view.show();
    // Makes focusWidget() work, which key() and the focus checks depend on.
    QApplication::setActiveWindow(&view);
    view.refresh();
}

// The time moves first, so that the tick and the redraw both see the new moment.
void Overlay::advance(std::int64_t ms) {
    now += ms;
    model.tick();
    view.refresh();
}

void Overlay::settle() {
    // Several rounds, because handling one event may post another.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QImage Overlay::shot() {
    view.refresh();
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

void press(QWidget& w, QPoint at, Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w.mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void click(QWidget& w, QPoint at) {
    press(w, at);
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void hover(QWidget& w, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void right_click(QWidget& w, QPoint at) {
    press(w, at, Qt::RightButton);
    // The menu event is sent by hand, since a press sent straight to a widget doesn't bring one.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w.mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void key(QWidget& w, int k) {
    // Goes to the focused widget inside w, as typing would, or to w itself if the focus is
    // elsewhere.
    QWidget* target = QApplication::focusWidget() && w.isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : &w;
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}

int count_near(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: with a tolerance of 30, being 10 off in
            // each still counts, and 11, 10 and 10 does not. Nearly clear pixels are left out.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <=
                    tolerance &&
                c.alpha() > 40)
                ++n;
        }
    return n;
}

}  // namespace parlo::ui::views::testing
