#pragma once
// A member's card, opened over the overlay by a right-click: who they are,
// their Discord profile (the way to message them), and their volume for
// anyone but the user and members leaving. It places itself at the pointer
// inside the overlay and tells its owner when it wants to close.
#include "ui/views/overlay_actions.hpp"
#include "ui/views/row_tracker.hpp"

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QSlider;

namespace parlo::ui::views {

class AvatarLoader;
class VolumeSender;

inline constexpr int card_width = 216;
inline constexpr const char* message_tooltip =
    "Opens their Discord profile. Click Message there: Discord doesn't let other apps open a DM directly.";
inline constexpr const char* volume_note = "Discord undoes this when Parlo disconnects; other apps can't change it meanwhile.";

// One item of the card: an icon, its text, and for the volume its value and
// a chevron.
class CardItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Message, Profile, Volume };
    CardItem(Kind kind, QWidget* parent);
    Kind kind() const { return kind_; }
    void set_value(const QString& value);
    void set_open(bool open, bool animate);
    bool is_open() const { return open_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    Kind kind_;
    QString value_;
    bool open_ = false;
    bool keyboard_focus_ = false;  // focused by the keys, not by a click
    double turn_ = 0;  // the chevron's quarter turn, 0..1
};

class UserCard : public QWidget {
    Q_OBJECT
public:
    UserCard(const OverlayRow& row, bool own, AvatarLoader& avatars, CardActions actions, bool reduce_motion, QWidget* overlay);

    const std::string& user_id() const { return user_.id; }
    bool volume_offered() const { return volume_offered_; }
    int slider_position() const { return position_; }
    std::optional<QString> error() const;
    std::vector<CardItem*> items() const;
    QSlider* slider() const { return slider_; }
    // The corner it grew from.
    QPoint anchor() const { return anchor_; }

    // Opens at `pointer` (in the overlay), placed inside it.
    void open_at(QPoint pointer);

signals:
    void close_requested();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void open_profile();
    void toggle_volume();
    void slide(int position);
    void show_error(std::optional<QString> error);
    void place();

    discord::overlay::OverlayUser user_;
    QString name_;
    AvatarLoader& avatars_;
    CardActions actions_;
    bool volume_offered_ = false;
    bool reduce_motion_ = false;
    int position_ = 0;
    QPoint pointer_;
    QPoint anchor_;
    CardItem* volume_item_ = nullptr;
    QWidget* slider_section_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* error_ = nullptr;
    VolumeSender* sender_ = nullptr;
    std::vector<CardItem*> items_;
};

}  // namespace parlo::ui::views
