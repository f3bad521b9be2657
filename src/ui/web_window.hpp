#pragma once
// A top-level window that shows one of the program's pages, with the bridge
// object registered on its page. The overlay and the settings window are both
// built from it.
#include <QWidget>

#include <functional>

#include "ui/page_bridge.hpp"

class QWebEngineView;
class QWebChannel;

namespace parlo::windows {

class WebWindow : public QWidget, public PageWindow {
    Q_OBJECT
public:
    struct Hooks {
        CommandFn run_command;
        OpenUrlFn open_url;
        // Overlay only: a close request hides the window instead.
        bool close_hides = false;
        // Called after the window moved or was resized.
        std::function<void()> on_placement_changed;
        // Called after the window was shown (true) or hidden (false).
        std::function<void(bool)> on_visibility_changed;
    };

    WebWindow(bool settings_mode, Qt::WindowFlags flags, Hooks hooks);

    PageBridge* bridge() const { return bridge_; }

    void start_dragging() override;
    // Shows, un-minimizes, raises and focuses the window.
    void focus_window();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWebEngineView* view_;
    QWebChannel* channel_;
    PageBridge* bridge_;
    Hooks hooks_;
};

}  // namespace parlo::windows
