#include "ui/web_window.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineView>
#include <QWindow>

#include "ui/page_server.hpp"
#include "ui/web_profile.hpp"

namespace parlo::windows {

WebWindow::WebWindow(bool settings_mode, Qt::WindowFlags flags, Hooks hooks)
    : QWidget(nullptr, flags), hooks_(std::move(hooks)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    auto* page = new LockedPage(view_);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(view_);

    channel_ = new QWebChannel(page);
    bridge_ = new PageBridge(page, this, hooks_.run_command, hooks_.open_url);
    channel_->registerObject(QStringLiteral("parlo"), bridge_);
    page->setWebChannel(channel_);
    view_->setUrl(page_url(settings_mode));
}

void WebWindow::start_dragging() {
    if (QWindow* w = windowHandle()) w->startSystemMove();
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
    if (hooks_.on_placement_changed) hooks_.on_placement_changed();
}

}  // namespace parlo::windows

namespace parlo::windows {

void WebWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(true);
}

void WebWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (hooks_.on_visibility_changed) hooks_.on_visibility_changed(false);
}

}  // namespace parlo::windows
