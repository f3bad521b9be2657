#pragma once
// A top-level window that shows one of the program's pages, with the bridge
// object registered on its page. The overlay and the settings window are both
// built from it. It is kept wholly on a screen's available area when shown
// and, while shown, when the screens change (screen_fit), or put where its
// owner says it belongs.
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "ui/page_bridge.hpp"

class QWebEngineView;
class QWebChannel;

namespace parlo::ui {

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
        // Called when the user starts moving or resizing the window from the
        // window itself (the page's drag handle, a resize grip).
        std::function<void()> on_user_gesture;
        // Thin grips along the edges and corners that resize the window with
        // the pointer (a frameless window has no edges of its own).
        bool resize_grips = false;
        // A maximized or full-screen state the window manager gives the
        // window is taken back at once.
        bool never_maximized = false;
        // Puts the window where it belongs on the screens when it is shown
        // and when the screens change; unset: fitted where it stands.
        std::function<void()> place_on_screen;
        // Called at once when the screens change, before anything moves.
        std::function<void()> on_screens_changing;
    };

    WebWindow(bool settings_mode, Qt::WindowFlags flags, Hooks hooks);

    PageBridge* bridge() const { return bridge_; }

    void start_dragging() override;
    // Starts the window manager's resize from these edges (a grip was pressed).
    void start_resizing(Qt::Edges edges);
    // Takes the resize grips away (false) or puts them back.
    void set_grips_shown(bool shown);
    // Shows, un-minimizes, raises and focuses the window.
    void focus_window();
    // Runs `show` at once when the page has been drawn into this window
    // before, else once its first load has finished. A window shown before
    // its page has a view of its own stays an empty grey frame: the view's
    // drawing surface is made when the page first commits, and a window
    // already on the screen by then never composes it until it is resized.
    void when_page_ready(std::function<void()> show);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place_grips();
    void place_on_screen();
    void page_became_ready();

    QWebEngineView* view_;
    bool page_ready_ = false;
    std::vector<std::function<void()>> waiting_for_page_;
    std::vector<std::pair<QWidget*, Qt::Edges>> grips_;
    QWebChannel* channel_;
    PageBridge* bridge_;
    Hooks hooks_;
};

}  // namespace parlo::ui
