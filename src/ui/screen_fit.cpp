#include "ui/screen_fit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "storage/overlay_geometry.hpp"

namespace parlo::ui {
namespace {

storage::Area area_of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

bool place_onto_screen(QWidget* window, const QRect& frame) {
    std::vector<storage::Area> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(area_of(screen->availableGeometry()));
    const QRect now_frame = window->frameGeometry();
    const storage::Area now = area_of(now_frame);
    const storage::Area fitted = storage::fit_onto_screens(area_of(frame), areas);
    if (fitted == now) return false;
    if (fitted.width != now.width || fitted.height != now.height) {
        // The frame's edges stay as they are around the inner size.
        const QSize edges = now_frame.size() - window->size();
        window->resize(fitted.width - edges.width(), fitted.height - edges.height());
    }
    if (fitted.x != now.x || fitted.y != now.y) window->move(fitted.x, fitted.y);  // a top-level widget's position is its frame's
    return true;
}

bool fit_onto_screen(QWidget* window) { return place_onto_screen(window, window->frameGeometry()); }

void watch_screens(QObject* context, std::function<void()> changed, std::function<void()> changing) {
    auto run = std::make_shared<std::function<void()>>([context, changed = std::move(changed), changing = std::move(changing)] {
        if (changing) changing();
        QTimer::singleShot(0, context, changed);
    });
    const auto watch_area = [context, run](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, [run] { (*run)(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch_area(screen);
    auto* app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, context, [run, watch_area](QScreen* screen) {
        watch_area(screen);
        (*run)();
    });
    // Qt then moves the windows of the screen that went to another one, as
    // they are: where on it they land is left to the rule above.
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [run] { (*run)(); });
}

}  // namespace parlo::ui
