#pragma once
// A top-level window around one of the program's views. The overlay and the
// settings window are both built from it. It is kept wholly on a screen's available area when shown
// and, while shown, when the screens change (screen_fit), or put where its
// owner says it belongs.
#include <QRegion>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>


namespace parlo::ui {

class ShellWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Overlay only: a close request runs this instead of closing.
        std::function<void()> close_instead;
        // Called after the window moved or was resized.
        std::function<void()> on_placement_changed;
        // Called after the window was resized, its grips in their new places
        // (the content hears of its new size before they are moved).
        std::function<void()> on_resized;
        // Called after the window was shown (true) or hidden (false).
        std::function<void(bool)> on_visibility_changed;
        // Called when the user starts moving or resizing the window from the
        // window itself (the view's drag handle, a resize grip).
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

    ShellWindow(Qt::WindowFlags flags, Hooks hooks);

    // The view the window shows, filling it (the window owns it).
    void set_content(QWidget* content);

    // Moves the window with the pointer (the primary button went down on
    // the view's drag handle).
    void start_dragging();
    // Starts the window manager's resize from these edges (a grip was pressed).
    void start_resizing(Qt::Edges edges);
    // Takes the resize grips away (false) or puts them back.
    void set_grips_shown(bool shown);
    // Where the grips are, in the window (empty without them).
    QRegion grip_region() const;
    // Shows, un-minimizes, raises and focuses the window.
    void focus_window();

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

    QWidget* content_ = nullptr;
    std::vector<std::pair<QWidget*, Qt::Edges>> grips_;
    Hooks hooks_;
};

}  // namespace parlo::ui
