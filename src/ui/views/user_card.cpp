#include "ui/views/user_card.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/avatar_loader.hpp"
#include "ui/views/card_placement.hpp"
#include "ui/views/entrance.hpp"
#include "ui/views/icons.hpp"
#include "ui/views/look.hpp"
#include "ui/views/volume_curve.hpp"
#include "ui/views/volume_sender.hpp"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QTextOption>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace parlo::ui::views {
namespace {

QString item_text(CardItem::Kind kind) {
    switch (kind) {
    case CardItem::Kind::Message: return QStringLiteral("Message");
    case CardItem::Kind::Profile: return QStringLiteral("Open profile");
    case CardItem::Kind::Volume: break;
    }
    return QStringLiteral("Volume");
}

Icon item_icon(CardItem::Kind kind) {
    switch (kind) {
    case CardItem::Kind::Message: return Icon::Message;
    case CardItem::Kind::Profile: return Icon::Person;
    case CardItem::Kind::Volume: break;
    }
    return Icon::Speaker;
}

// The card's top: the member's picture, shown name and user name.
class CardHeader : public QWidget {
public:
    CardHeader(const discord::overlay::OverlayUser& user, AvatarLoader& avatars, QWidget* parent)
        : QWidget(parent), user_(user), avatars_(avatars) {
        setObjectName(QStringLiteral("cardHeader"));
        // What it paints, for screen readers.
        setAccessibleName(shown_name(user));
        setAccessibleDescription(QStringLiteral("@") + QString::fromStdString(user.username));
        setMinimumHeight(4 + 32 + 8 + 1 + 4);
        connect(&avatars, &AvatarLoader::changed, this, [this] { update(); });
    }
    QSize sizeHint() const override { return {card_width - 14, 4 + 32 + 8 + 1 + 4}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(6, 4, 32, 32);
        QPainterPath circle;
        circle.addEllipse(disc);
        p.fillPath(circle, look::avatar_back);
        if (auto image = avatars_.picture(user_)) {
            p.save();
            p.setClipPath(circle);
            p.drawImage(disc, *image);
            p.restore();
        } else if (avatars_.failed(user_)) {
            const LetterDisc l = letter_disc(user_);
            p.fillPath(circle, l.colour);
            p.setPen(Qt::white);
            p.setFont(look::font(14, 700));
            p.save();
            p.setClipPath(circle);
            p.drawText(disc, Qt::AlignCenter, l.letter);
            p.restore();
        }
        const double left = disc.right() + 10, width = this->width() - left - 6;
        const QFont name_font = look::font(13, 700), tag_font = look::font(11.5, 400);
        const QFontMetricsF nm(name_font), tm(tag_font);
        const double top = disc.center().y() - (nm.height() + tm.height()) / 2;
        p.setPen(look::text);
        p.setFont(name_font);
        const QString name = shown_name(user_);
        QTextOption start(Qt::AlignLeading | Qt::AlignVCenter);
        start.setTextDirection(name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        start.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(left, top, width, nm.height()), nm.elidedText(name, Qt::ElideRight, width), start);
        p.setPen(look::muted);
        p.setFont(tag_font);
        p.drawText(QRectF(left, top + nm.height(), width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(QStringLiteral("@") + QString::fromStdString(user_.username), Qt::ElideRight, width));
        p.fillRect(QRectF(0, height() - 4 - 1, this->width(), 1), look::line);
    }

private:
    discord::overlay::OverlayUser user_;
    AvatarLoader& avatars_;
};

// The marks under the slider and the note about Discord undoing the change.
class SliderScale : public QWidget {
public:
    explicit SliderScale(QWidget* parent) : QWidget(parent) { setFixedHeight(QFontMetricsF(look::font(10.5, 400)).height() + 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(look::muted);
        p.setFont(look::font(10.5, 400));
        const QRectF r(0, 2, width(), height() - 2);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0%"));
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("100%"));
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("200%"));
    }
};

}  // namespace

CardItem::CardItem(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(item_text(kind));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (kind == Kind::Message) setToolTip(QString::fromUtf8(message_tooltip));
}

void CardItem::set_value(const QString& value) {
    value_ = value;
    setAccessibleDescription(value);
    update();
}

void CardItem::set_open(bool open, bool animate) {
    open_ = open;
    QAccessible::State expanded;
    expanded.expanded = expanded.collapsed = true;
    QAccessibleStateChangeEvent said(this, expanded);
    QAccessible::updateAccessibility(&said);
    if (!animate) {
        turn_ = open ? 1 : 0;
        update();
        return;
    }
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(turn_);
    turn->setEndValue(open ? 1.0 : 0.0);
    turn->setDuration(160);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        turn_ = v.toDouble();
        update();
    });
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

void CardItem::focusInEvent(QFocusEvent* e) {
    keyboard_focus_ = e->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(e);
}

QSize CardItem::sizeHint() const { return {card_width - 14, int(7 + std::max(16.0, QFontMetricsF(look::font(13, 600)).height()) + 7)}; }

void CardItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A click leaves the focus on its item, which then lights up only under the pointer.
    const bool lit = underMouse() || (hasFocus() && keyboard_focus_ && window()->isActiveWindow());
    if (lit) {
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(back, look::primary);
    }
    const QColor colour = lit ? QColor(Qt::white) : look::card_item;
    const double mid = height() / 2.0;
    paint_icon(p, item_icon(kind_), QRectF(8, mid - 8, 16, 16), colour);
    p.setPen(colour);
    p.setFont(look::font(13, 600));
    p.drawText(QRectF(8 + 16 + 10, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (kind_ != Kind::Volume) return;
    const QRectF chevron(width() - 8 - 14, mid - 7, 14, 14);
    p.save();
    p.translate(chevron.center());
    p.rotate(90 * turn_);
    paint_icon(p, Icon::ChevronRight, QRectF(-7, -7, 14, 14), colour);
    p.restore();
    p.setPen(lit ? QColor(Qt::white) : look::muted);
    p.setFont(look::font(13, 500));
    p.drawText(QRectF(0, 0, chevron.left() - 10, height()), Qt::AlignRight | Qt::AlignVCenter, value_);
}

UserCard::UserCard(const OverlayRow& row, bool own, AvatarLoader& avatars, CardActions actions, bool reduce_motion,
                   QWidget* overlay)
    : QWidget(overlay),
      user_(row.user),
      name_(shown_name(row.user)),
      avatars_(avatars),
      actions_(std::move(actions)),
      reduce_motion_(reduce_motion) {
    volume_offered_ = !own && !is_gone(row.presence);
    position_ = initial_slider_position(user_.volume);
    setFixedWidth(card_width);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Options for ") + name_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new CardHeader(user_, avatars_, this));
    if (!own) items_.push_back(new CardItem(CardItem::Kind::Message, this));
    items_.push_back(new CardItem(CardItem::Kind::Profile, this));
    for (CardItem* item : items_) connect(item, &QAbstractButton::clicked, this, &UserCard::open_profile);
    if (volume_offered_) {
        volume_item_ = new CardItem(CardItem::Kind::Volume, this);
        volume_item_->set_value(QStringLiteral("%1%").arg(position_));
        connect(volume_item_, &QAbstractButton::clicked, this, &UserCard::toggle_volume);
        items_.push_back(volume_item_);
    }
    for (CardItem* item : items_) {
        item->setFixedSize(item->sizeHint());
        layout->addWidget(item);
    }
    if (volume_offered_) {
        slider_section_ = new QWidget(this);
        auto* section = new QVBoxLayout(slider_section_);
        section->setContentsMargins(34, 4, 8, 4);
        section->setSpacing(0);
        slider_ = new QSlider(Qt::Horizontal, slider_section_);
        slider_->setRange(0, slider_max);
        slider_->setSingleStep(1);
        slider_->setValue(position_);
        slider_->setAccessibleName(QStringLiteral("Volume for ") + name_);
        slider_->setAccessibleDescription(QStringLiteral("%1%").arg(position_));
        slider_->setStyleSheet(QStringLiteral(
            "QSlider { height: 18px; }"
            "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: #efefef; }"
            "QSlider::sub-page:horizontal { border-radius: 3px; background: #5865f2; }"
            "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -5px 0; border-radius: 8px; background: #5865f2; }"));
        connect(slider_, &QSlider::valueChanged, this, &UserCard::slide);
        section->addWidget(slider_);
        section->addWidget(new SliderScale(slider_section_));
        auto* note = new QLabel(QString::fromUtf8(volume_note), slider_section_);
        note->setWordWrap(true);
        note->setFont(look::font(11.5, 400));
        note->setStyleSheet(QStringLiteral("color: #b5bac1; margin-top: 6px;"));
        section->addWidget(note);
        slider_section_->setFixedWidth(card_width - 14);
        slider_section_->hide();
        layout->addWidget(slider_section_);
        sender_ = new VolumeSender(
            [this](double volume, VolumeDone done) {
                if (actions_.set_volume) actions_.set_volume(user_.id, volume, std::move(done));
                else done(std::nullopt);
            },
            this);
        connect(sender_, &VolumeSender::answered, this, &UserCard::show_error);
    }
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setFont(look::font(12, 400));
    error_->setStyleSheet(QStringLiteral("color: #ff8b8e; margin: 6px 8px 2px 8px;"));
    error_->setFixedWidth(card_width - 14);
    error_->hide();
    layout->addWidget(error_);
}

std::vector<CardItem*> UserCard::items() const { return items_; }

std::optional<QString> UserCard::error() const {
    if (error_->isHidden()) return std::nullopt;
    return error_->text();
}

void UserCard::open_at(QPoint pointer) {
    pointer_ = pointer;
    place();
    if (!reduce_motion_)
        Entrance::play(this, {.duration_ms = 130, .scale_from = 0.94, .origin = QPointF(anchor_ - pos()), .rise = 0});
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void UserCard::place() {
    adjustSize();
    const QWidget* page = parentWidget();
    const CardPlacement at = place_card({pointer_.x(), pointer_.y(), width(), height(), page->width(), page->height()});
    move(at.left, at.top);
    const bool right = at.origin == CardOrigin::TopRight || at.origin == CardOrigin::BottomRight;
    const bool bottom = at.origin == CardOrigin::BottomLeft || at.origin == CardOrigin::BottomRight;
    anchor_ = QPoint(right ? at.left + width() : at.left, bottom ? at.top + height() : at.top);
}

void UserCard::open_profile() {
    if (!actions_.open_profile) return;
    QPointer<UserCard> self(this);
    actions_.open_profile(user_.id, [self](std::optional<QString> error) {
        if (!self) return;
        if (!error) emit self->close_requested();
        else self->show_error(std::move(error));
    });
}

void UserCard::toggle_volume() {
    const bool open = !volume_item_->is_open();
    volume_item_->set_open(open, !reduce_motion_);
    volume_item_->setAccessibleDescription(QStringLiteral("%1%").arg(position_));
    slider_section_->setVisible(open);
    if (open && !reduce_motion_) Entrance::play(slider_section_, {.duration_ms = 140, .scale_from = 1, .origin = QPointF(), .rise = 4});
    place();
    if (open) slider_->setFocus(Qt::OtherFocusReason);
}

void UserCard::slide(int position) {
    position_ = position;
    volume_item_->set_value(QStringLiteral("%1%").arg(position));
    slider_->setAccessibleDescription(QStringLiteral("%1%").arg(position));
    sender_->push(slider_to_volume(position));
}

void UserCard::show_error(std::optional<QString> error) {
    const bool was = !error_->isHidden();
    if (error) {
        error_->setText(*error);
        error_->show();
        QAccessibleEvent alert(error_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    } else {
        error_->hide();
    }
    if (was != bool(error) || error) place();
}

void UserCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(box, look::card_back);
    p.setPen(QPen(look::line, 1));
    p.drawPath(box);
}

void UserCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        emit close_requested();
        return;
    }
    if (e->key() != Qt::Key_Down && e->key() != Qt::Key_Up) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The slider keeps its own arrows; they never reach here from it.
    const auto n = int(items_.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (items_[std::size_t(i)]->hasFocus()) at = i;
    int next = 0;
    if (e->key() == Qt::Key_Down) next = at < 0 ? 0 : (at + 1) % n;
    else next = at < 0 ? n - 1 : (at + n - 1) % n;
    items_[std::size_t(next)]->setFocus(Qt::TabFocusReason);
}

void UserCard::wheelEvent(QWheelEvent* e) { e->accept(); }

}  // namespace parlo::ui::views
