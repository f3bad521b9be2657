// What is where on the overlay, and the pointer's and the card's ways with it.
#include "ui/views/overlay_view.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_parts.hpp"
#include "ui/views/overlay_texts.hpp"
#include "ui/views/user_card.hpp"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

using namespace overlay_parts;

bool OverlayView::right_aligned() const { return model_.look().right_aligned; }

// Looks the member up among the rows of the current frame, one by one. The pointer goes into
// `frame_.rows`, so it must not be held across a refresh; a member without a laid-out row gives
// null.
const OverlayView::Drawn* OverlayView::drawn(const std::string& id) const {
    for (const Drawn& d : frame_.rows)
        if (d.row.user.id == id) return &d;
    return nullptr;
}

// Tests from the most specific part to the least, because the rectangles overlap: the toolbar's
// contents before the toolbar itself, rows before the empty panel, and the panel's button before
// the panel. A point that meets nothing gives a hit with part None.
OverlayHit OverlayView::hit(QPointF at) const {
    if (frame_.toolbar.contains(at)) {
        // With click-through on, the lock badge answers in place of the four buttons, so their
        // rectangles are not tested then.
        const bool ct = model_.look().click_through;
        if (ct && frame_.lock.contains(at)) return {OverlayPart::Lock, {}};
        if (!ct) {
            const std::array<OverlayPart, 4> parts{OverlayPart::Pin, OverlayPart::ClickThrough, OverlayPart::Align, OverlayPart::Settings};
            for (std::size_t i = 0; i < 4; ++i)
                if (frame_.buttons[i].contains(at)) return {parts[i], {}};
        }
        if (frame_.dot.contains(at)) return {OverlayPart::Dot, {}};
        if (frame_.channel_name.contains(at)) return {OverlayPart::ChannelName, {}};
        if (frame_.title.contains(at)) return {OverlayPart::Title, {}};
        return {OverlayPart::Toolbar, {}};
    }
    // Rows scrolled out of the viewport still have geometry; this check keeps them from taking the
    // pointer.
    if (!frame_.viewport.contains(at)) return {};
    // Row and empty-panel geometry is kept in list coordinates, while the toolbar and viewport are
    // in widget coordinates, hence the conversion from here on.
    const QPointF q = to_list(at);
    for (const Drawn& d : frame_.rows) {
        // A row that has faded out or collapsed to almost nothing takes no pointer.
        if (d.opacity < 0.01 || d.extent < 0.01) continue;
        if (d.geometry.avatar.contains(q)) return {OverlayPart::Avatar, d.row.user.id};
        if (d.geometry.pill.translated(pill_nudge(d), 0).contains(q)) return {OverlayPart::Pill, d.row.user.id};
    }
    if (frame_.empty) {
        if (frame_.empty_button.contains(q)) {
            const bool connect = empty_panel_button(model_.look().has_credentials, model_.state().status) == EmptyButton::Connect;
            return {connect ? OverlayPart::ConnectButton : OverlayPart::SettingsButton, {}};
        }
        if (frame_.empty_panel.contains(q)) return {OverlayPart::EmptyPanel, {}};
    }
    return {};
}

QRect OverlayView::row_rect(const std::string& id) const {
    const Drawn* d = drawn(id);
    return d ? to_widget(d->geometry.row).toAlignedRect() : QRect();
}
QRect OverlayView::avatar_rect(const std::string& id) const {
    const Drawn* d = drawn(id);
    return d ? to_widget(d->geometry.avatar).toAlignedRect() : QRect();
}
// Includes the hover shift, so the rectangle matches where `hit` finds the pill.
QRect OverlayView::pill_rect(const std::string& id) const {
    const Drawn* d = drawn(id);
    if (!d) return {};
    return to_widget(d->geometry.pill.translated(pill_nudge(*d), 0)).toAlignedRect();
}

// How far a hovered pill slides inwards from its avatar's side: with `hover` at 0.5 that is 1.5 to
// the right, or -1.5 when right aligned. Hit testing, tooltips and `pill_rect` must all apply the
// same shift.
double OverlayView::pill_nudge(const Drawn& d) const {
    if (!d.has_menu || model_.reduce_motion() || model_.view_options().horizontal) return 0;
    return (right_aligned() ? -3.0 : 3.0) * d.hover;
}

// Gives the place from the frame alone, without asking whether click-through hides the part from
// `hit`. Avatar and Pill come back empty because they need a member's id: use `avatar_rect` and
// `pill_rect`.
QRect OverlayView::part_rect(OverlayPart part) const {
    switch (part) {
    case OverlayPart::Toolbar: return frame_.toolbar.toAlignedRect();
    case OverlayPart::Title: return frame_.title.toAlignedRect();
    case OverlayPart::Dot: return frame_.dot.toAlignedRect();
    case OverlayPart::ChannelName: return frame_.channel_name.toAlignedRect();
    case OverlayPart::Pin: return frame_.buttons[0].toAlignedRect();
    case OverlayPart::ClickThrough: return frame_.buttons[1].toAlignedRect();
    case OverlayPart::Align: return frame_.buttons[2].toAlignedRect();
    case OverlayPart::Settings: return frame_.buttons[3].toAlignedRect();
    case OverlayPart::Lock: return frame_.lock.toAlignedRect();
    case OverlayPart::EmptyPanel: return frame_.empty ? to_widget(frame_.empty_panel).toAlignedRect() : QRect();
    case OverlayPart::ConnectButton:
    case OverlayPart::SettingsButton: return frame_.empty ? to_widget(frame_.empty_button).toAlignedRect() : QRect();
    case OverlayPart::None:
    case OverlayPart::Avatar:
    case OverlayPart::Pill: break;
    }
    return {};
}

std::vector<std::string> OverlayView::drawn_ids() const {
    // The rows laid out as they are drawn now; the others, away from the
    // window, as they stand once still.
    std::unordered_map<std::string_view, const Drawn*> laid_out;
    // The keys are views of the ids held in `frame_.rows`, so the map is good only while the frame
    // stays as it is.
    for (const Drawn& d : frame_.rows) laid_out.emplace(d.row.user.id, &d);
    std::vector<std::string> out;
    for (std::size_t k = 0; k < shown_count(); ++k) {
        const OverlayRow& row = model_.rows()[row_of(k)];
        const auto found = laid_out.find(row.user.id);
        // A laid-out row is judged by its current opacity and extent, with the same 0.01 threshold
        // as `hit`. One that is not laid out counts unless it is leaving or would settle at no
        // height.
        const bool visible = found != laid_out.end() ? found->second->opacity > 0.01 && found->second->extent > 0.01
                                                     : row.presence != Presence::LeavingOut && settled_extent(row) > 0;
        if (visible) out.push_back(row.user.id);
    }
    return out;
}

// Resolves the point through `hit`, so a part that click-through hides has no tooltip either. An
// empty string means there is nothing to show.
QString OverlayView::tooltip_at(QPointF at) const {
    const OverlayHit h = hit(at);
    switch (h.part) {
    case OverlayPart::Pin: return QString::fromUtf8(model_.look().pinned ? tooltip::unpin : tooltip::pin);
    case OverlayPart::ClickThrough: return QString::fromUtf8(tooltip::click_through);
    case OverlayPart::Align: return QString::fromUtf8(right_aligned() ? tooltip::align_left : tooltip::align_right);
    case OverlayPart::Settings: return QString::fromUtf8(tooltip::settings);
    case OverlayPart::Lock: return QString::fromUtf8(tooltip::click_through_badge);
    case OverlayPart::ChannelName: return channel_title(model_.state());
    case OverlayPart::Pill: {
        const Drawn* d = drawn(h.user_id);
        if (!d) return {};
        const QPointF q = to_list(at);
        const auto& u = d->row.user;
        const double nudge = pill_nudge(*d);
        // Icons are packed without gaps, the muted one first: a member both muted and deafened has
        // them at 0 and 1, one only deafened has that icon at 0. The increment in the first test
        // keeps the index right for the second.
        std::size_t i = 0;
        if (!model_.view_options().horizontal) {
            if (muted(u) && d->geometry.icons[i++].translated(nudge, 0).contains(q))
                return QString::fromUtf8(u.server_muted ? tooltip::server_muted : tooltip::muted);
            if (deafened(u) && d->geometry.icons[i].translated(nudge, 0).contains(q))
                return QString::fromUtf8(u.server_deafened ? tooltip::server_deafened : tooltip::deafened);
        }
        return shown_name(u);
    }
    default: break;
    }
    return {};
}

// Lists the items in a fixed order: channel name, lock badge or toolbar buttons, visible rows,
// then the empty panel and its button. Only buttons carry a part, the value `press_button` takes.
std::vector<OverlayView::AccessibleItem> OverlayView::accessible_items() const {
    std::vector<AccessibleItem> out;
    out.push_back({channel_title(model_.state()), false, frame_.channel_name.toAlignedRect()});
    if (model_.look().click_through) {
        out.push_back({QString::fromUtf8(tooltip::click_through_badge), false, frame_.lock.toAlignedRect()});
    } else {
        const std::array<OverlayPart, 4> parts{OverlayPart::Pin, OverlayPart::ClickThrough, OverlayPart::Align, OverlayPart::Settings};
        // A button's name is the tooltip found at its centre, so the name follows the state, such
        // as pin or unpin.
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back({tooltip_at(frame_.buttons[i].center()), true, frame_.buttons[i].toAlignedRect(), parts[i]});
    }
    for (const Drawn& d : frame_.rows)
        if (d.opacity > 0.01 && d.extent > 0.01)
            out.push_back({accessible_row_name(d.row), false, to_widget(d.geometry.row).toAlignedRect()});
    if (frame_.empty) {
        if (frame_.empty_text) out.push_back({frame_.empty_text->text(), false, to_widget(frame_.empty_panel).toAlignedRect()});
        if (!frame_.empty_button.isEmpty()) {
            const bool connect = empty_panel_button(model_.look().has_credentials, model_.state().status) == EmptyButton::Connect;
            out.push_back({connect ? connect_text() : settings_text(), true, to_widget(frame_.empty_button).toAlignedRect(),
                           connect ? OverlayPart::ConnectButton : OverlayPart::SettingsButton});
        }
    }
    return out;
}


// The member's id counts as well as the part: moving from one pill to another is a change and
// refreshes, while moving within the same pill does nothing.
void OverlayView::set_hover(OverlayHit h) {
    if (h.part == hover_.part && h.user_id == hover_.user_id) return;
    hover_ = std::move(h);
    const OverlayLook& lk = model_.look();
    switch (hover_.part) {
    case OverlayPart::Toolbar:
    // The open hand appears under the same conditions in which a press here starts a drag.
    case OverlayPart::Title: setCursor(lk.pinned || lk.click_through ? Qt::ArrowCursor : Qt::OpenHandCursor); break;
    case OverlayPart::Pin:
    case OverlayPart::ClickThrough:
    case OverlayPart::Align:
    case OverlayPart::Settings:
    case OverlayPart::ConnectButton:
    case OverlayPart::SettingsButton: setCursor(Qt::PointingHandCursor); break;
    case OverlayPart::Avatar:
    case OverlayPart::Pill: setCursor(lk.click_through ? Qt::ArrowCursor : Qt::PointingHandCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
    refresh();
}

void OverlayView::mouseMoveEvent(QMouseEvent* e) { set_hover(hit(e->position())); }

void OverlayView::leaveEvent(QEvent*) { set_hover({}); }

// A press outside an open card closes it with any mouse button, and then still acts on whatever
// lies under it.
void OverlayView::mousePressEvent(QMouseEvent* e) {
    if (card_ && !card_->geometry().contains(e->position().toPoint())) close_card();
    if (e->button() != Qt::LeftButton) return;
    const OverlayHit h = hit(e->position());
    const OverlayLook& lk = model_.look();
    // A drag returns before `pressed_` is set, so the release that ends it is not taken for a
    // click.
    if ((h.part == OverlayPart::Toolbar || h.part == OverlayPart::Title) && !lk.pinned && !lk.click_through) {
        if (actions_.start_window_drag) actions_.start_window_drag();
        return;
    }
    pressed_ = h;
}

// A click needs press and release on the same part; sliding off before letting go cancels it. The
// member's id is not compared, since parts that belong to a member do nothing in `press_button`.
void OverlayView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const OverlayHit h = hit(e->position());
    const OverlayPart part = pressed_.part;
    pressed_ = {};
    if (h.part == part) press_button(part);
}

void OverlayView::press_button(OverlayPart part) {
    // A copy, not a reference: the actions called below may change the model's look while this
    // still runs.
    const OverlayLook lk = model_.look();
    // Under click-through the toolbar buttons stay inactive, but the empty panel's two buttons
    // still work.
    if (lk.click_through && part != OverlayPart::ConnectButton && part != OverlayPart::SettingsButton) return;
    std::optional<storage::SettingsView> now;
    switch (part) {
    case OverlayPart::Pin:
        if (actions_.set_pinned) now = actions_.set_pinned(!lk.pinned);
        break;
    case OverlayPart::ClickThrough:
        if (actions_.set_click_through) now = actions_.set_click_through(!lk.click_through);
        break;
    case OverlayPart::Align:
        if (actions_.set_alignment) now = actions_.set_alignment(lk.right_aligned ? storage::Alignment::Left : storage::Alignment::Right);
        break;
    case OverlayPart::Settings:
    case OverlayPart::SettingsButton:
        if (actions_.open_settings) actions_.open_settings();
        break;
    case OverlayPart::ConnectButton:
        if (actions_.connect_discord) actions_.connect_discord();
        break;
    default: break;
    }
    // The model changes only when the action answered with settings. After a failure, or with no
    // action set, `now` is empty and the overlay stays as it was.
    if (now) model_.set_settings(std::move(*now));
}

// Opens the card for a member's avatar or pill, provided `may_open_card` agrees given
// click-through, the time since the last toast and whether the left button is held.
void OverlayView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();  // never the native menu
    const OverlayHit h = hit(e->pos());
    if (h.part != OverlayPart::Avatar && h.part != OverlayPart::Pill) return;
    const bool primary = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    if (!may_open_card({model_.look().click_through, model_.now(), model_.last_toast_ms(), primary})) return;
    // The row may have gone from the frame, so it is looked up again by id rather than assumed.
    if (const Drawn* d = drawn(h.user_id)) open_card(d->row, e->pos());
}

void OverlayView::wheelEvent(QWheelEvent* e) {
    if (card_) close_card();
    // A usual wheel notch is 120 units and scrolls 40; a finer device sending 30 scrolls 10.
    // Turning away from the user gives a positive step and moves back towards the start, and a
    // right-aligned horizontal list reverses the sign.
    const double step = e->angleDelta().y() / 120.0 * 40;
    if (model_.view_options().horizontal) scroll_.rx() -= step * (right_aligned() ? -1 : 1);
    else scroll_.ry() -= step;
    refresh();
    e->accept();
}

// The card was placed for the old size, so it closes rather than being moved.
void OverlayView::resizeEvent(QResizeEvent*) {
    if (card_) close_card();
    refresh();
}

void OverlayView::changeEvent(QEvent* e) {
    // Closes the card when the window loses activation, for instance when the user turns to
    // another program.
    if (e->type() == QEvent::ActivationChange && card_ && !isActiveWindow()) close_card();
    QWidget::changeEvent(e);
}

bool OverlayView::event(QEvent* e) {
    // Tooltips are chosen by position here because the parts are painted, not child widgets with
    // tooltips of their own.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = tooltip_at(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

// At most one card is open: the old one is closed before the new one is made. The card is a child
// of this view, and its `close_requested` comes back to `close_card`.
void OverlayView::open_card(OverlayRow row, QPoint at) {
    // `row` is a copy: closing the open card redraws and drops the rows drawn.
    close_card();
    auto* card = new UserCard(row, model_.is_own(row), avatars_, actions_.card, model_.reduce_motion(), this);
    card_ = card;
    card_for_ = row.user.id;
    connect(card, &UserCard::close_requested, this, &OverlayView::close_card);
    card->open_at(at);
    refresh();
    update();
}

// Does nothing without an open card, so callers need not check first.
void OverlayView::close_card() {
    if (!card_) return;
    UserCard* card = card_;
    // Cleared before hiding, so a nested call, say from an activation change, returns at once.
    card_ = nullptr;
    card_for_.clear();
    card->hide();
    // Deferred because the call may come from the card's own signal, and deleting it there would
    // destroy an object still running.
    card->deleteLater();
    refresh();
    update();
}

}  // namespace parlo::ui::views
