/*
 * Shows the tray icon and turns its clicks and menu choices into calls on wiring_. create() has to
 * come first, since the other methods do nothing while tray_ is null. Each refresh builds a whole
 * new menu from the current flags and swaps it in, rather than editing the old one.
 */
#include "ui/tray_icon.hpp"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <vector>

#include "logging/log.hpp"
#include "ui/main_thread.hpp"

namespace parlo::ui {

TrayIcon::TrayIcon(Wiring wiring, QObject* parent) : QObject(parent), wiring_(std::move(wiring)) {}

// Defined here because the header only forward-declares QMenu, and deleting menu_ needs the
// complete type.
TrayIcon::~TrayIcon() = default;

base::Status TrayIcon::create() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The icon is created anyway: a tray host that starts later picks it up.
        PARLO_INFO("parlo_lib", "no system tray is running yet");
    }
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName(QStringLiteral("parlo"));
    tray_->setToolTip(QStringLiteral("Parlo"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; double clicks, middle clicks and context-menu requests are
        // ignored.
        if (reason == QSystemTrayIcon::Trigger) wiring_.clicked();
    });
    // Shown once it has an image: the program's own icon comes a step later.
    if (!QApplication::windowIcon().isNull()) {
        tray_->setIcon(QApplication::windowIcon());
        tray_->show();
    }
    return {};
}

void TrayIcon::refresh_menu() {
    ui::on_main_thread([this] {
        if (tray_ == nullptr) return;
        auto menu = std::make_unique<QMenu>();
        const std::function<void(QMenu*, const std::vector<TrayEntry>&)> add = [&](QMenu* into,
                                                                                  const std::vector<TrayEntry>& entries) {
            for (const TrayEntry& entry : entries) {
                if (entry.separator()) {
                    into->addSeparator();
                    continue;
                }
                if (!entry.submenu.empty()) {
                    QMenu* sub = into->addMenu(QString::fromStdString(entry.text));
                    sub->setObjectName(QString::fromStdString(entry.id));
                    add(sub, entry.submenu);
                    continue;
                }
                QAction* action = into->addAction(QString::fromStdString(entry.text));
                action->setObjectName(QString::fromStdString(entry.id));
                // A value makes the item checkable: false shows it unmarked, while an empty
                // optional leaves a plain item.
                if (entry.checked) {
                    action->setCheckable(true);
                    action->setChecked(*entry.checked);
                }
                // The id is copied, because the entries are a temporary that is gone once the menu
                // is built.
                connect(action, &QAction::triggered, this, [this, id = entry.id] { wiring_.chosen(id); });
            }
        };
        add(menu.get(), tray_menu_entries(wiring_.flags()));
        // setContextMenu takes no ownership, so menu_ keeps the menu alive; the tray gets the new
        // one before the old one is let go.
        tray_->setContextMenu(menu.get());
        // The old menu may be the one whose action is running right now.
        if (menu_) menu_.release()->deleteLater();
        menu_ = std::move(menu);
    });
}

void TrayIcon::set_image(const QIcon& icon) {
    if (tray_ == nullptr) return;
    tray_->setIcon(icon);
    tray_->show();
}

void TrayIcon::show_without_image() {
    if (tray_ != nullptr && !tray_->isVisible()) tray_->show();
}

}  // namespace parlo::ui
