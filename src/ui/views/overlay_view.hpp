#pragma once
// The overlay: one widget that paints the toolbar, the member rows, the empty
// panel and the click-through toast from the overlay model, and opens a
// member's card on a right-click. How a row looks follows from its row in the
// model alone, so a change that touches a speaking mark and anything else at
// once draws exactly what the state says. A change repaints only the rows it
// touched (a speaking mark alone only the avatar's ring); the transitions
// tick only while one runs.
#include "ui/views/overlay_actions.hpp"
#include "ui/views/row_geometry.hpp"
#include "ui/views/row_spans.hpp"
#include "ui/views/row_tracker.hpp"
#include "ui/views/tween.hpp"
#include "ui/views/user_card.hpp"

#include <QPointer>
#include <QRegion>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace parlo::ui::views {

class AvatarLoader;
class OverlayModel;

// The parts of the overlay a pointer can be over.
enum class OverlayPart {
    None, Toolbar, Title, Dot, ChannelName, Pin, ClickThrough, Align, Settings, Lock,
    Avatar, Pill, EmptyPanel, ConnectButton, SettingsButton,
};

struct OverlayHit {
    OverlayPart part = OverlayPart::None;
    std::string user_id;  // for Avatar and Pill
};

class OverlayView : public QWidget {
    Q_OBJECT
public:
    OverlayView(OverlayModel& model, AvatarLoader& avatars, OverlayActions actions, QWidget* parent = nullptr);
    ~OverlayView() override;

    // Where the overlay paints, in its own coordinates: the window takes
    // input only there (the rest of it passes through).
    QRegion input_region() const { return input_region_; }

    // What is at a point, and the rectangles of a member's row, avatar and
    // pill as drawn (empty when the member has no row drawn).
    OverlayHit hit(QPointF at) const;
    QRect row_rect(const std::string& id) const;
    QRect avatar_rect(const std::string& id) const;
    QRect pill_rect(const std::string& id) const;
    QRect part_rect(OverlayPart part) const;
    // The tooltip at a point (the full name over a row's name).
    QString tooltip_at(QPointF at) const;
    // The ids of the rows drawn, in order, that are still visible (a quiet
    // row of the only-speaking layout fades out), the rows scrolled away
    // from the window among them.
    std::vector<std::string> drawn_ids() const;
    // The card open now, if any.
    UserCard* card() const { return card_; }
    // The model it draws from.
    const OverlayModel& model() const { return model_; }
    // What the last paint covered (the rows a change touched).
    const QRegion& last_painted() const { return last_painted_; }

    // Brings the drawing up to the model and the clock (the model's changes
    // and the animation ticks call it).
    void refresh();
    // Whether a transition is under way (the animation clock then ticks).
    bool animating() const { return animation_.isActive(); }

    // For the accessibility tree: the rows and buttons as named items.
    struct AccessibleItem {
        QString name;
        bool button = false;
        QRect rect;
        OverlayPart part = OverlayPart::None;  // what pressing a button does
    };
    std::vector<AccessibleItem> accessible_items() const;
    // A button pressed by other means than the pointer (a screen reader).
    void press(OverlayPart part) { press_button(part); }

signals:
    void input_region_changed(const QRegion& region);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // One row as it is drawn: everything its pixels depend on.
    struct Drawn {
        OverlayRow row;
        bool quiet = false, has_menu = false, menu_open = false;
        double opacity = 1, extent = 1, hover = 0, sheen = -1;  // sheen < 0: not running
        int avatar = 0;                                           // 0 loading, 1 picture, 2 letter
        qsizetype frame = 0;                                      // of a moving picture
        RowGeometry geometry;                                     // in list units
        QRectF bounds;                                            // in the widget, with its glow
        bool same_look(const Drawn& o) const;
    };
    struct Motion {
        Tween opacity{1}, extent{1}, hover{0}, sheen{0};
        bool sheen_running = false;
    };
    struct Frame {
        QRectF toolbar, title, dot, channel_name;
        std::array<QRectF, 4> buttons{};  // pin, click-through, alignment, settings
        QRectF lock;
        QRectF viewport;  // the list, in the widget
        double scale = 1;
        QPointF scroll;
        std::vector<Drawn> rows;
        bool empty = false;
        QRectF empty_panel, empty_button;  // list units
        std::shared_ptr<QTextLayout> empty_text;
        QRectF toast;
        QString toast_text;
        bool pictures_move = false;  // a moving avatar is drawn
        QRectF scroll_thumb;         // in the widget, when the rows overflow
    };

    Frame compute(std::int64_t now);
    void sync_rows();
    double settled_extent(const OverlayRow& row) const;  // 0 for a quiet row, else 1
    void clamp_scroll(Frame& f, double cursor, double list_w, double list_h);
    QRectF to_widget(const QRectF& r) const;
    QPointF to_list(QPointF p) const;
    void paint_toolbar(QPainter& p) const;
    void paint_row(QPainter& p, const Drawn& d, const QRegion& dirty) const;
    void paint_avatar(QPainter& p, const Drawn& d, const QRectF& box) const;
    void paint_pill(QPainter& p, const Drawn& d) const;
    void paint_empty(QPainter& p) const;
    void paint_toast(QPainter& p) const;
    void open_card(OverlayRow row, QPoint at);
    void close_card();
    void press_button(OverlayPart part);
    const Drawn* drawn(const std::string& id) const;
    void update_input_region();
    void set_hover(OverlayHit hit);
    bool right_aligned() const;
    double pill_nudge(const Drawn& d) const;  // the hover's sideways move
    QString toolbar_signature() const;

    OverlayModel& model_;
    AvatarLoader& avatars_;
    OverlayActions actions_;
    Frame frame_;
    // The rows shown are the model's rows but the user's own one when it is
    // hidden (`hidden_row_`, its index); `spans_` holds where each lies.
    std::size_t shown_count() const { return spans_.size(); }
    std::size_t row_of(std::size_t shown) const { return hidden_row_ && shown >= *hidden_row_ ? shown + 1 : shown; }
    std::optional<std::size_t> shown_of(const std::string& id) const;
    std::optional<std::size_t> hidden_row_;
    RowSpans spans_;
    RowChanges pending_rows_{.all = true, .ids = {}};  // since the rows were last brought up to the model
    std::unordered_map<std::string, Motion> motion_;  // of the rows laid out
    std::unordered_map<std::string, double> name_widths_;
    QString title_text_;
    double title_width_ = 0;
    QTimer animation_;
    QPointF scroll_;
    OverlayHit hover_, pressed_;
    QPointer<UserCard> card_;
    std::string card_for_;
    QRegion input_region_;
    QRegion last_painted_;
    QString toolbar_signature_;
    bool first_frame_ = true;
};

}  // namespace parlo::ui::views
