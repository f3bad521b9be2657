#pragma once
// The tray icon and its menu. The menu is rebuilt from the current settings
// each time one of them changes; choosing an item hands its id on.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "ui/tray_menu.hpp"

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace parlo::ui {

class TrayIcon : public QObject {
public:
    struct Wiring {
        std::function<TrayFlags()> flags;                   // read under the settings lock
        std::function<void(const std::string& id)> chosen;  // a menu item was chosen
        std::function<void()> clicked;                      // the icon itself was clicked
    };

    explicit TrayIcon(Wiring wiring, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Creates the icon (main thread); it shows once it has an image.
    base::Status create();
    // Rebuilds the menu; any thread.
    void refresh_menu();
    // Gives the icon its image and shows it.
    void set_image(const QIcon& icon);
    // Shows the icon without an image, so its menu (and Quit) stays reachable.
    void show_without_image();

private:
    Wiring wiring_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace parlo::ui
