#include "ui/shell_window.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "ui/screen_fit.hpp"

namespace parlo::ui {
namespace {

constexpr int grip_thickness = 6;
constexpr int corner_length = 10;
constexpr std::chrono::milliseconds settle_delay{150};

// An invisible strip over one edge or corner of the window: pressing it
// starts the window manager's resize of that side.
class ResizeGrip final : public QWidget {
public:
    ResizeGrip(ShellWindow* window, Qt::Edges edges) : QWidget(window), window_(window), edges_(edges) {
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

    ShellWindow* window_;
    Qt::Edges edges_;
};

}  // namespace

ShellWindow::ShellWindow(Qt::WindowFlags flags, Hooks hooks) : QWidget(nullptr, flags), hooks_(std::move(hooks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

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

void ShellWindow::place_on_screen() {
    if (hooks_.place_on_screen) hooks_.place_on_screen();
    else fit_onto_screen(this);
}

void ShellWindow::place_grips() {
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

void ShellWindow::set_grips_shown(bool shown) {
    for (auto& [grip, edges] : grips_) grip->setVisible(shown);
}

QRegion ShellWindow::grip_region() const {
    QRegion region;
    for (const auto& [grip, edges] : grips_)
        if (grip->isVisibleTo(this)) region += grip->geometry();
    return region;
}

void ShellWindow::start_resizing(Qt::Edges edges) {
    if (hooks_.on_user_gesture) hooks_.on_user_gesture();
    if (QWindow* w = windowHandle()) w->startSystemResize(edges);
}

void ShellWindow::start_dragging() {
    if (hooks_.on_user_gesture) hooks_.on_user_gesture();
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

void ShellWindow::set_content(QWidget* content) {
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        delete content_;
    }
    content_ = content;
    content->setParent(this);
    layout()->addWidget(content);
    for (auto& [grip, edges] : grips_) grip->raise();
}

void ShellWindow::focus_window() {
    show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.close_instead) {
        event->ignore();
        hooks_.close_instead();
        return;
    }
    QWidget::closeEvent(event);
}

void ShellWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (hooks_.on_placement_changed) hooks_.on_placement_changed();
}

void ShellWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_grips();
    if (hooks_.on_resized) hooks_.on_resized();
    if (hooks_.on_placement_changed) hooks_.on_placement_changed();
}

void ShellWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown wholly on a screen: at once, and again once the window manager
    // has framed and placed it.
    place_on_screen();
    QTimer::singleShot(settle_delay, this, [this] {
        if (isVisible()) place_on_screen();
    });
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(true);
}

void ShellWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    constexpr Qt::WindowStates taken_back = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (hooks_.never_maximized && event->type() == QEvent::WindowStateChange && (windowState() & taken_back))
        QTimer::singleShot(0, this, [this, taken_back] { setWindowState(windowState() & ~taken_back); });
}

void ShellWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(false);
}

}  // namespace parlo::ui
