/*
 * Keeps at most one settings window: open() focuses the live one or posts create(), and window_
 * turns null by itself when the closed window is deleted, so the next open() builds a new one.
 */
#include "ui/settings_window.hpp"

#include <QApplication>

#include "ui/main_thread.hpp"
#include "ui/page_broadcast.hpp"

namespace parlo::ui {

SettingsWindow::SettingsWindow(WebWindow::Hooks hooks, PageBroadcast& pages, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), pages_(pages) {}

void SettingsWindow::open() {
    ui::on_main_thread([this] {
        if (window_) {
            focus();
            return;
        }
        if (pending_) return;
        // Created on the next turn of the event loop; the caller returns at once.
        pending_ = true;
        ui::post_to_main_thread([this] { create(); });
    });
}

void SettingsWindow::create() {
    // Without this reset, open() would return early for good once the window had been closed.
    pending_ = false;
    if (window_) {
        focus();
        return;
    }
    auto* window = new WebWindow(true, Qt::Window, hooks_);
    pages_.add(window->bridge());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Parlo Settings"));
    window->resize(540, 700);
    if (!QApplication::windowIcon().isNull()) window->setWindowIcon(QApplication::windowIcon());
    window_ = window;
    focus();
}

void SettingsWindow::focus() {
    if (!window_) return;
    // The callback may wait for the page, so it holds a QPointer that turns null if the window is
    // deleted first.
    window_->when_page_ready([window = window_] {
        if (!window) return;
        window->show();
        window->focus_window();
    });
}

}  // namespace parlo::ui
