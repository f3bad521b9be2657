#include "ui/settings_window.hpp"

#include <QApplication>

#include "storage/start_at_login.hpp"
#include "ui/main_thread.hpp"

namespace parlo::ui {

SettingsWindow::SettingsWindow(views::SettingsActions actions, Sources sources, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), sources_(std::move(sources)) {}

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
    pending_ = false;
    if (window_) {
        focus();
        return;
    }
    auto* window = new ShellWindow(Qt::Window, {});
    window->setObjectName(QStringLiteral("parlo-settings"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Parlo Settings"));
    window->resize(540, 700);
    if (!QApplication::windowIcon().isNull()) window->setWindowIcon(QApplication::windowIcon());

    auto* view = new views::SettingsWindow(actions_);
    view->set_start_at_login_label(QString::fromUtf8(storage::start_at_login_label()));
    view->set_config_folder(sources_.config_folder());
    view->set_settings(sources_.settings());
    view->set_view_options(sources_.view_options());
    const discord::overlay::OverlayState state = sources_.overlay();
    view->set_status(state.status, state.message);
    window->set_content(view);
    window_ = window;
    view_ = view;
    focus();
}

void SettingsWindow::focus() {
    if (!window_) return;
    window_->focus_window();
}

}  // namespace parlo::ui
