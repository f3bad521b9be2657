#pragma once
// The settings window: created when first asked for, on the next turn of the
// event loop, and closed (destroyed) by the user; at most one at a time. It
// is filled from the program's state when it is made, and kept up to date
// by the events the desktop hands it while it is open.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "discord/overlay/overlay_state.hpp"
#include "ui/shell_window.hpp"
#include "ui/views/settings_actions.hpp"
#include "ui/views/settings_window.hpp"

namespace parlo::ui {

class SettingsWindow : public QObject {
public:
    // What the window shows when it opens.
    struct Sources {
        std::function<storage::SettingsView()> settings;
        std::function<storage::ViewOptions()> view_options;
        std::function<discord::overlay::OverlayState()> overlay;
        // Where the files are kept; none when the program cannot say.
        std::function<std::optional<QString>()> config_folder;
    };

    SettingsWindow(views::SettingsActions actions, Sources sources, QObject* parent = nullptr);

    // Shows and focuses the window, creating it when needed; any thread.
    void open();
    // The open window's view (main thread); null while it is closed.
    views::SettingsWindow* view() const { return view_; }

private:
    void create();
    void focus();

    views::SettingsActions actions_;
    Sources sources_;
    QPointer<ShellWindow> window_;
    QPointer<views::SettingsWindow> view_;
    bool pending_ = false;  // main thread
};

}  // namespace parlo::ui
