#pragma once
// The settings window: created when first asked for, on the next turn of the
// event loop, and closed (destroyed) by the user; at most one at a time.
#include <QObject>
#include <QPointer>

#include "ui/web_window.hpp"

namespace parlo::ui {

class PageBroadcast;

class SettingsWindow : public QObject {
public:
    // `hooks` serve the page; the window's page joins `pages`.
    SettingsWindow(WebWindow::Hooks hooks, PageBroadcast& pages, QObject* parent = nullptr);

    // Shows and focuses the window, creating it when needed; any thread.
    void open();

private:
    void create();
    void focus();

    WebWindow::Hooks hooks_;
    PageBroadcast& pages_;
    QPointer<WebWindow> window_;
    bool pending_ = false;  // main thread
};

}  // namespace parlo::ui
