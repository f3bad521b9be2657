#include "ui/web_window.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>

#include "ui/page_server.hpp"
#include "ui/screen_fit.hpp"
#include "ui/web_profile.hpp"

namespace parlo::ui {
namespace {

constexpr int grip_thickness = 6;
constexpr int corner_length = 10;
constexpr std::chrono::seconds page_ready_fallback{10};
constexpr std::chrono::milliseconds repaint_nudge_delay{150};

// An invisible strip over one edge or corner of the window: pressing it
// starts the window manager's resize of that side.
class ResizeGrip final : public QWidget {
public:
    ResizeGrip(WebWindow* window, Qt::Edges edges) : QWidget(window), window_(window), edges_(edges) {
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(cursor_for(edges));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_->start_resizing(edges_);
        event->accept();
    }

private:
    static Qt::CursorShape cursor_for(Qt::Edges e) {
        if (e == (Qt::TopEdge | Qt::LeftEdge) || e == (Qt::BottomEdge | Qt::RightEdge)) return Qt::SizeFDiagCursor;
        if (e == (Qt::TopEdge | Qt::RightEdge) || e == (Qt::BottomEdge | Qt::LeftEdge)) return Qt::SizeBDiagCursor;
        if (e == Qt::Edges(Qt::LeftEdge) || e == Qt::Edges(Qt::RightEdge)) return Qt::SizeHorCursor;
        return Qt::SizeVerCursor;
    }

    WebWindow* window_;
    Qt::Edges edges_;
};

}  // namespace

WebWindow::WebWindow(bool settings_mode, Qt::WindowFlags flags, Hooks hooks)
    : QWidget(nullptr, flags), hooks_(std::move(hooks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    auto* page = new LockedPage(view_);
    view_->setPage(page);
    layout->addWidget(view_);

    channel_ = new QWebChannel(page);
    bridge_ = new PageBridge(page, this, hooks_.run_command, hooks_.open_url);
    channel_->registerObject(QStringLiteral("parlo"), bridge_);
    page->setWebChannel(channel_);
    connect(view_, &QWebEngineView::loadFinished, this, [this] { page_became_ready(); });
    view_->setUrl(page_url(settings_mode));
    // A page that never finishes loading still gets its window shown.
    QTimer::singleShot(page_ready_fallback, this, [this] { page_became_ready(); });

    // The page decides where the native menu shows (only on the settings
    // page's editable fields); the overlay never has one.
    view_->setContextMenuPolicy(settings_mode ? Qt::DefaultContextMenu : Qt::NoContextMenu);

    if (hooks_.resize_grips) {
        for (Qt::Edges edges : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
                                Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                                Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
            grips_.emplace_back(new ResizeGrip(this, edges), edges);
        place_grips();
    }

    // A screen that went away or shrank leaves a shown window wholly on one
    // that is there.
    watch_screens(
        this,
        [this] {
            if (isVisible()) place_on_screen();
        },
        hooks_.on_screens_changing);
}

void WebWindow::place_on_screen() {
    if (hooks_.place_on_screen) hooks_.place_on_screen();
    else fit_onto_screen(this);
}

void WebWindow::place_grips() {
    const int w = width(), h = height(), t = grip_thickness, c = corner_length;
    for (auto& [grip, edges] : grips_) {
        const bool top = edges.testFlag(Qt::TopEdge), bottom = edges.testFlag(Qt::BottomEdge);
        const bool left = edges.testFlag(Qt::LeftEdge), right = edges.testFlag(Qt::RightEdge);
        if ((top || bottom) && (left || right)) {
            grip->setGeometry(left ? 0 : w - c, top ? 0 : h - c, c, c);
        } else if (top || bottom) {
            grip->setGeometry(c, top ? 0 : h - t, std::max(0, w - 2 * c), t);
        } else {
            grip->setGeometry(left ? 0 : w - t, c, t, std::max(0, h - 2 * c));
        }
        grip->raise();
    }
}

void WebWindow::set_grips_shown(bool shown) {
    for (auto& [grip, edges] : grips_) grip->setVisible(shown);
}

void WebWindow::start_resizing(Qt::Edges edges) {
    if (hooks_.on_user_gesture) hooks_.on_user_gesture();
    if (QWindow* w = windowHandle()) w->startSystemResize(edges);
}

void WebWindow::start_dragging() {
    if (hooks_.on_user_gesture) hooks_.on_user_gesture();
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

void WebWindow::page_became_ready() {
    if (page_ready_) return;
    page_ready_ = true;
    for (auto& show : std::exchange(waiting_for_page_, {})) show();
}

void WebWindow::when_page_ready(std::function<void()> show) {
    if (page_ready_) show();
    else waiting_for_page_.push_back(std::move(show));
}

void WebWindow::focus_window() {
    show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void WebWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.close_hides) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void WebWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (hooks_.on_placement_changed) hooks_.on_placement_changed();
}

void WebWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_grips();
    if (hooks_.on_placement_changed) hooks_.on_placement_changed();
}

}  // namespace parlo::ui

namespace parlo::ui {

void WebWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page's drawing surface is composed into a newly shown window only
    // from the view's next size change: give the view one, a pixel and back,
    // once the window manager has put the window up. The window keeps its
    // size, so nothing of this reaches the saved placement.
    // Shown wholly on a screen: at once, and again once the window manager
    // has framed and placed it.
    place_on_screen();
    QTimer::singleShot(repaint_nudge_delay, this, [this] {
        if (!isVisible()) return;
        place_on_screen();
        layout()->setContentsMargins(0, 0, 0, 1);
        QTimer::singleShot(repaint_nudge_delay, this, [this] { layout()->setContentsMargins(0, 0, 0, 0); });
    });
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(true);
}

void WebWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    constexpr Qt::WindowStates taken_back = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (hooks_.never_maximized && event->type() == QEvent::WindowStateChange && (windowState() & taken_back))
        QTimer::singleShot(0, this, [this, taken_back] { setWindowState(windowState() & ~taken_back); });
}

void WebWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(false);
}

}  // namespace parlo::ui
