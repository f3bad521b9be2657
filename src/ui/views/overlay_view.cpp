#include "ui/views/overlay_view.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/avatar_loader.hpp"
#include "ui/views/icons.hpp"
#include "ui/views/look.hpp"
#include "ui/views/overlay_accessible.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_texts.hpp"
#include "ui/views/user_card.hpp"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;

namespace {

constexpr int frame_ms = 16;
constexpr int fade_ms = 280, collapse_ms = 200, hover_ms = 160, sheen_ms = 700;

bool muted(const discord::overlay::OverlayUser& u) { return u.self_muted || u.server_muted; }
bool deafened(const discord::overlay::OverlayUser& u) { return u.self_deafened || u.server_deafened; }

QFont title_font() { return look::font(13, 650, 0.01); }
QFont pill_font(bool horizontal) { return look::font(horizontal ? 12 : 13, 600); }
QFont paragraph_font() { return look::font(13, 400); }
QFont connect_font() { return look::font(14, 700, 0.01); }
QFont text_button_font() { return look::font(13, 600); }
QFont toast_font() { return look::font(12, 650, 0.02); }

QString connect_text() { return QStringLiteral("Connect to Discord"); }
QString settings_text() { return QStringLiteral("Open Settings"); }

QColor with_alpha(QColor c, double factor) {
    c.setAlphaF(float(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
    return c;
}

QColor dot_colour(OverlayStatus s) {
    switch (s) {
    case OverlayStatus::Connected: return look::accent;
    case OverlayStatus::Connecting:
    case OverlayStatus::Authorizing: return look::dot_busy;
    case OverlayStatus::Error:
    case OverlayStatus::WaitingDiscord: return look::danger;
    case OverlayStatus::Idle: break;
    }
    return look::dot_idle;
}

// A soft glow around a rounded box: layers growing outwards, fainter as they go.
void paint_glow(QPainter& p, const QRectF& box, double radius, double spread, double blur, const QColor& colour) {
    constexpr int layers = 8;
    for (int i = layers; i >= 1; --i) {
        const double grow = spread + blur * (double(i) / layers) - blur / 2;
        if (grow <= 0) continue;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.fillPath(path, with_alpha(colour, 0.9 / layers));
    }
}

QString accessible_row_name(const OverlayRow& row) {
    QStringList parts{shown_name(row.user)};
    if (row.user.speaking && !is_gone(row.presence)) parts << QStringLiteral("speaking");
    if (muted(row.user)) parts << (row.user.server_muted ? QStringLiteral("server muted") : QStringLiteral("muted"));
    if (deafened(row.user))
        parts << (row.user.server_deafened ? QStringLiteral("server deafened") : QStringLiteral("deafened"));
    if (row.presence == Presence::Joined) parts << QStringLiteral("joined");
    if (is_gone(row.presence)) parts << QStringLiteral("leaving");
    return parts.join(QStringLiteral(", "));
}

}  // namespace

bool OverlayView::Drawn::same_look(const Drawn& o) const {
    return row == o.row && quiet == o.quiet && has_menu == o.has_menu && menu_open == o.menu_open &&
           opacity == o.opacity && extent == o.extent && hover == o.hover && sheen == o.sheen && avatar == o.avatar &&
           frame == o.frame &&
           geometry.pill == o.geometry.pill && geometry.avatar == o.geometry.avatar && geometry.name == o.geometry.name;
}

OverlayView::OverlayView(OverlayModel& model, AvatarLoader& avatars, OverlayActions actions, QWidget* parent)
    : QWidget(parent), model_(model), avatars_(avatars), actions_(std::move(actions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    // Before anything here asks for the widget's accessible interface, which
    // is made once and kept.
    install_overlay_accessibility();
    setAccessibleName(QStringLiteral("Parlo overlay"));
    animation_.setInterval(frame_ms);
    connect(&animation_, &QTimer::timeout, this, &OverlayView::refresh);
    connect(&model_, &OverlayModel::changed, this, [this] {
        // A card open for a member who leaves closes; one opened on a
        // leaving row stays.
        if (card_) {
            const auto& users = model_.state().users;
            const bool present = std::any_of(users.begin(), users.end(), [&](const auto& u) { return u.id == card_for_; });
            const Drawn* d = drawn(card_for_);
            if (!present && !(d && is_gone(d->row.presence))) close_card();
        }
        refresh();
    });
    connect(&model_, &OverlayModel::click_through_began, this, &OverlayView::close_card);
    connect(&avatars_, &AvatarLoader::changed, this, &OverlayView::refresh);
    refresh();
}

OverlayView::~OverlayView() = default;

QRectF OverlayView::to_widget(const QRectF& r) const {
    const double s = frame_.scale;
    return QRectF(frame_.viewport.topLeft() + (r.topLeft() - frame_.scroll) * s, r.size() * s);
}

QPointF OverlayView::to_list(QPointF p) const { return (p - frame_.viewport.topLeft()) / frame_.scale + frame_.scroll; }

OverlayView::Frame OverlayView::compute(std::int64_t now) {
    Frame f;
    const OverlayLook& lk = model_.look();
    const storage::ViewOptions& opts = model_.view_options();
    const bool reduce = model_.reduce_motion();
    const bool right = lk.right_aligned, ct = lk.click_through;
    const double w = width(), h = height();

    // The toolbar.
    f.toolbar = QRectF(look::toolbar_margin, look::toolbar_margin, std::max(0.0, w - 2 * look::toolbar_margin),
                       look::toolbar_height);
    const double mid = f.toolbar.center().y();
    const double content_left = f.toolbar.left() + 1 + (right ? 8 : 10);
    const double content_right = f.toolbar.right() - 1 - (right ? 10 : 8);
    const double actions_width = ct ? look::button : 4 * look::button + 3 * look::button_gap;
    const QRectF actions = right ? QRectF(content_left, mid - look::button / 2, actions_width, look::button)
                                 : QRectF(content_right - actions_width, mid - look::button / 2, actions_width, look::button);
    f.title = right ? QRectF(actions.right() + 8, f.toolbar.top(), std::max(0.0, content_right - actions.right() - 8), f.toolbar.height())
                    : QRectF(content_left, f.toolbar.top(), std::max(0.0, actions.left() - 8 - content_left), f.toolbar.height());
    f.dot = QRectF(right ? f.title.right() - 8 : f.title.left(), mid - 4, 8, 8);
    const QFontMetricsF tm(title_font());
    const double name_width = std::min(tm.horizontalAdvance(channel_title(model_.state())), std::max(0.0, f.title.width() - 16));
    f.channel_name = QRectF(right ? f.title.right() - 16 - name_width : f.title.left() + 16, mid - tm.height() / 2, name_width, tm.height());
    if (ct) {
        f.lock = actions;
    } else {
        for (int i = 0; i < 4; ++i) {
            const double step = i * (look::button + look::button_gap);
            f.buttons[std::size_t(i)] = QRectF(right ? actions.right() - look::button - step : actions.left() + step, actions.top(),
                                               look::button, look::button);
        }
    }

    // The list, scaled as a whole by the row size.
    f.scale = std::max(0.25, opts.size / 100.0);
    f.viewport = opts.horizontal ? QRectF(0, look::list_top, w, std::max(0.0, h - look::list_top - look::list_edge))
                                 : QRectF(0, look::list_top, std::max(0.0, w - look::list_edge), std::max(0.0, h - look::list_top));
    const double list_w = f.viewport.width() / f.scale, list_h = f.viewport.height() / f.scale;
    const QFont font = pill_font(opts.horizontal);
    const QFontMetricsF fm(font);
    const bool has_menu = !ct;

    std::unordered_map<std::string, Motion> motion;
    double cursor = opts.horizontal ? (right ? list_w - look::list_pad_x : look::list_pad_x) : look::list_pad_top;
    for (const OverlayRow* row : model_.shown_rows()) {
        Drawn d;
        d.row = *row;
        d.quiet = model_.is_quiet(*row);
        d.has_menu = has_menu;
        d.menu_open = card_ && card_for_ == row->user.id;
        const auto found = motion_.find(row->user.id);
        const bool fresh = found == motion_.end();
        Motion m = fresh ? Motion{} : found->second;
        const bool fading = row->presence == Presence::LeavingOut || d.quiet;
        if (fresh) {
            // A row that comes takes its look at once.
            m.opacity.jump(fading ? 0 : 1);
            m.extent.jump(d.quiet ? 0 : 1);
        } else {
            const int fade = row->presence == Presence::LeavingOut ? fade_ms : (reduce ? 0 : fade_ms);
            m.opacity.go(fading ? 0 : 1, now, fade);
            m.extent.go(d.quiet ? 0 : 1, now, reduce ? 0 : collapse_ms, d.quiet && !reduce ? fade_ms : 0);
        }
        const bool hovered = has_menu && hover_.user_id == row->user.id &&
                             (hover_.part == OverlayPart::Avatar || hover_.part == OverlayPart::Pill);
        m.hover.go(hovered || d.menu_open ? 1 : 0, now, reduce ? 0 : hover_ms);
        if (hovered && !m.sheen_running && !reduce && !d.menu_open) {
            m.sheen.jump(0);
            m.sheen.go(1, now, sheen_ms, 0, Easing::EaseOut);
            m.sheen_running = true;
        } else if (!hovered) {
            m.sheen_running = false;
        }
        d.opacity = m.opacity.value(now);
        d.extent = m.extent.value(now);
        d.hover = m.hover.value(now);
        d.sheen = m.sheen_running && m.sheen.running(now) && !reduce ? m.sheen.value(now) : -1;
        if (const AvatarPicture* picture = avatars_.loaded(row->user)) {
            d.avatar = 1;
            // A moving picture keeps still under Reduce motion.
            if (picture->moving() && !reduce) {
                d.frame = picture->frame_index(now);
                f.pictures_move = true;
            }
        } else if (avatars_.failed(row->user)) {
            d.avatar = 2;
        }

        const QString name = shown_name(row->user);
        const std::string key = (opts.horizontal ? "h" : "v") + name.toStdString();
        if (name_widths_.size() > 4096) name_widths_.clear();
        auto width_of = name_widths_.find(key);
        if (width_of == name_widths_.end()) width_of = name_widths_.emplace(key, fm.horizontalAdvance(name)).first;
        RowMetrics metrics;
        metrics.name_width = width_of->second;
        metrics.line_height = fm.height();
        metrics.icons = opts.horizontal ? 0 : int(muted(row->user)) + int(deafened(row->user));
        metrics.hint = has_menu && !opts.horizontal;
        metrics.hint_open = d.hover;
        if (opts.horizontal) {
            const double tile = look::tile_width * d.extent;
            d.geometry = strip_tile(metrics, right ? cursor - tile : cursor, d.extent);
            cursor = right ? cursor - tile - look::tile_gap : cursor + tile + look::tile_gap;
        } else {
            d.geometry = list_row(metrics, cursor, list_w, right, d.extent);
            cursor += list_row_height() * d.extent;
        }
        motion.emplace(row->user.id, m);
        f.rows.push_back(std::move(d));
    }
    motion_ = std::move(motion);

    // Scrolling when the rows overflow the list.
    if (opts.horizontal) {
        const double content = right ? list_w - cursor + look::tile_gap : cursor - look::tile_gap + look::list_pad_x;
        const double overflow = std::max(0.0, content - list_w);
        scroll_.setY(0);
        scroll_.setX(right ? std::clamp(scroll_.x(), -overflow, 0.0) : std::clamp(scroll_.x(), 0.0, overflow));
        if (overflow > 0) {
            const double along = std::abs(scroll_.x()) / content, share = list_w / content;
            const double length = f.viewport.width() * share;
            const double start = right ? f.viewport.right() - f.viewport.width() * along - length : f.viewport.left() + f.viewport.width() * along;
            f.scroll_thumb = QRectF(start, f.viewport.bottom() - 8, length, 8);
        }
    } else {
        const double content = cursor + look::list_pad_bottom;
        const double overflow = std::max(0.0, content - list_h);
        scroll_.setX(0);
        scroll_.setY(std::clamp(scroll_.y(), 0.0, overflow));
        if (overflow > 0)
            f.scroll_thumb = QRectF(f.viewport.right() - 8, f.viewport.top() + f.viewport.height() * scroll_.y() / content, 8,
                                    f.viewport.height() * list_h / content);
    }
    f.scroll = scroll_;

    // The empty panel.
    f.empty = f.rows.empty();
    if (f.empty) {
        const double panel_w = std::max(0.0, list_w - 2 * look::list_pad_x - 16);
        const QString text = model_.alone() ? QString::fromUtf8(alone_text) : overlay_status_text(model_.state());
        auto layout = std::make_shared<QTextLayout>(text, paragraph_font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        const double line_height = 13 * 1.45;
        double y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(1.0, panel_w - 24));
            line.setPosition(QPointF(0, y + (line_height - line.height()) / 2));
            y += line_height;
        }
        layout->endLayout();
        f.empty_text = layout;
        const QPointF origin(look::list_pad_x + 8, look::list_pad_top + 8);
        double height = 14 + y + 8 + 14;
        const EmptyButton button = model_.alone() ? EmptyButton::None : empty_panel_button(model_.look().has_credentials, model_.state().status);
        if (button == EmptyButton::Connect) {
            const QFontMetricsF bm(connect_font());
            f.empty_button = QRectF(origin.x() + 12, origin.y() + 14 + y + 8 + 8, bm.horizontalAdvance(connect_text()) + 28, bm.height() + 20);
            height += 8 + f.empty_button.height();
        } else if (button == EmptyButton::OpenSettings) {
            const QFontMetricsF bm(text_button_font());
            f.empty_button = QRectF(origin.x() + 12, origin.y() + 14 + y + 8, bm.horizontalAdvance(settings_text()), bm.height());
            height += f.empty_button.height();
        }
        f.empty_panel = QRectF(origin, QSizeF(panel_w, height));
    }

    // The toast.
    if (model_.toast()) {
        f.toast_text = *model_.toast();
        const QFontMetricsF om(toast_font());
        const double tw = om.horizontalAdvance(f.toast_text) + 22, th = om.height() + 14;
        f.toast = QRectF(w / 2 - tw / 2, 48, tw, th);
    }
    return f;
}

void OverlayView::refresh() {
    const std::int64_t now = model_.now();
    // compute() reads only the model, the motions and the pointer, never the frame before.
    const Frame before = std::move(frame_);
    frame_ = compute(now);
    const Frame& f = frame_;

    // The rows' bounds, with their ring and glow, in the widget.
    for (Drawn& d : frame_.rows) {
        QRectF r = d.geometry.row.united(d.geometry.avatar.adjusted(-look::ring, -look::ring, look::ring, look::ring));
        r = r.united(d.geometry.pill.adjusted(-16, -16, 16, 16));
        d.bounds = to_widget(r).adjusted(-1, -1, 1, 1);
    }

    QRegion dirty;
    const auto rect_of = [](const QRectF& r) { return r.toAlignedRect().adjusted(-1, -1, 1, 1); };
    const bool everything = first_frame_ || before.scale != f.scale || before.viewport != f.viewport ||
                            before.scroll != f.scroll || before.toolbar != f.toolbar;
    first_frame_ = false;
    if (everything) {
        dirty = QRegion(rect());
    } else {
        // The toolbar: anything on it changed.
        const bool toolbar_same = before.toolbar == f.toolbar && before.title == f.title &&
                                  before.channel_name == f.channel_name && before.buttons == f.buttons && before.lock == f.lock;
        if (!toolbar_same || toolbar_signature_ != toolbar_signature()) dirty += rect_of(f.toolbar);
        std::unordered_map<std::string_view, const Drawn*> old;
        for (const Drawn& d : before.rows) old.emplace(d.row.user.id, &d);
        for (const Drawn& d : f.rows) {
            const auto found = old.find(d.row.user.id);
            if (found == old.end()) {
                dirty += d.bounds.toAlignedRect();
                continue;
            }
            const Drawn& o = *found->second;
            old.erase(found);
            if (o.bounds != d.bounds) {
                dirty += o.bounds.toAlignedRect();
                dirty += d.bounds.toAlignedRect();
            } else if (!d.same_look(o)) {
                Drawn only_mark = d;
                only_mark.row.user.speaking = o.row.user.speaking;
                if (only_mark.same_look(o)) {
                    // A speaking mark alone: the ring around the avatar.
                    const double out = look::ring + 1;
                    dirty += rect_of(to_widget(d.geometry.avatar.adjusted(-out, -out, out, out)));
                } else {
                    dirty += d.bounds.toAlignedRect();
                }
            }
        }
        for (const auto& [id, o] : old) dirty += o->bounds.toAlignedRect();
        const bool empty_same = before.empty == f.empty && before.empty_panel == f.empty_panel &&
                                before.empty_button == f.empty_button &&
                                (!f.empty || (before.empty_text && f.empty_text && before.empty_text->text() == f.empty_text->text()));
        if (!empty_same) {
            if (before.empty) dirty += rect_of(to_widget(before.empty_panel));
            if (f.empty) dirty += rect_of(to_widget(f.empty_panel));
        }
        if (before.toast != f.toast || before.toast_text != f.toast_text) {
            dirty += rect_of(before.toast.adjusted(-20, -20, 20, 26));
            dirty += rect_of(f.toast.adjusted(-20, -20, 20, 26));
        }
    }
    toolbar_signature_ = toolbar_signature();
    if (!dirty.isEmpty()) update(dirty);
    update_input_region();

    bool moving = frame_.pictures_move;
    for (const auto& [id, m] : motion_)
        if (m.opacity.running(now) || m.extent.running(now) || m.hover.running(now) || (m.sheen_running && m.sheen.running(now)))
            moving = true;
    if (moving && !animation_.isActive()) animation_.start();
    if (!moving) animation_.stop();
}

QString OverlayView::toolbar_signature() const {
    const OverlayLook& lk = model_.look();
    // Only the toolbar's own buttons light up on it.
    const OverlayPart hovered = hover_.part >= OverlayPart::Pin && hover_.part <= OverlayPart::Settings ? hover_.part : OverlayPart::None;
    return QStringLiteral("%1|%2|%3%4%5|%6|%7")
        .arg(channel_title(model_.state()))
        .arg(int(model_.state().status))
        .arg(lk.pinned)
        .arg(lk.click_through)
        .arg(lk.right_aligned)
        .arg(lk.opacity)
        .arg(int(hovered));
}

void OverlayView::update_input_region() {
    QRegion region;
    region += frame_.toolbar.toAlignedRect();
    for (const Drawn& d : frame_.rows) {
        if (d.opacity < 0.01 || d.extent < 0.01) continue;
        const double out = d.row.user.speaking ? look::ring : 0;
        region += to_widget(d.geometry.avatar.adjusted(-out, -out, out, out)).toAlignedRect();
        region += to_widget(d.geometry.pill).toAlignedRect();
    }
    if (frame_.empty) region += to_widget(frame_.empty_panel).toAlignedRect();
    region += frame_.scroll_thumb.toAlignedRect();
    if (card_ && card_->isVisible()) region += card_->geometry();
    region &= QRegion(rect());
    if (region != input_region_) {
        input_region_ = region;
        emit input_region_changed(input_region_);
    }
}

// --- painting ---------------------------------------------------------------

void OverlayView::paintEvent(QPaintEvent* e) {
    last_painted_ = e->region();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(e->rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (e->region().intersects(frame_.toolbar.toAlignedRect().adjusted(-1, -1, 1, 1))) paint_toolbar(p);

    p.save();
    p.setClipRect(frame_.viewport);
    p.translate(frame_.viewport.topLeft());
    p.scale(frame_.scale, frame_.scale);
    p.translate(-frame_.scroll);
    for (const Drawn& d : frame_.rows)
        if (d.opacity > 0.001 && e->region().intersects(d.bounds.toAlignedRect())) paint_row(p, d);
    if (frame_.empty) paint_empty(p);
    p.restore();

    if (card_ && card_->isVisible()) {
        // The card's shadow, below it on the overlay.
        const QRectF box = QRectF(card_->geometry()).translated(0, 12);
        paint_glow(p, box.adjusted(8, 8, -8, -8), 10, 0, 32, look::card_shadow);
    }
    if (!frame_.scroll_thumb.isEmpty()) {
        QPainterPath thumb;
        thumb.addRoundedRect(frame_.scroll_thumb, 4, 4);
        p.fillPath(thumb, look::scroll_thumb);
    }
    if (!frame_.toast.isEmpty()) paint_toast(p);
}

void OverlayView::paint_toolbar(QPainter& p) const {
    const OverlayLook& lk = model_.look();
    p.save();
    p.setOpacity(lk.opacity * (lk.click_through ? 0.78 : lk.pinned ? 0.92 : 1.0));
    QPainterPath bar;
    bar.addRoundedRect(frame_.toolbar.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(bar, look::bar);
    p.setPen(QPen(look::line, 1));
    p.drawPath(bar);
    p.setPen(Qt::NoPen);

    const OverlayStatus status = model_.state().status;
    if (status == OverlayStatus::Connected) {
        p.setBrush(look::accent_soft);
        p.drawEllipse(frame_.dot.adjusted(-3, -3, 3, 3));
    }
    p.setBrush(dot_colour(status));
    p.drawEllipse(frame_.dot);

    p.setPen(look::text);
    p.setFont(title_font());
    const QString title = channel_title(model_.state());
    const QString cut = QFontMetricsF(title_font()).elidedText(title, Qt::ElideRight, frame_.channel_name.width() + 0.5);
    QTextOption option(Qt::AlignLeading | Qt::AlignVCenter);
    option.setTextDirection(title.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(frame_.channel_name, cut, option);

    if (lk.click_through) {
        paint_icon(p, Icon::Lock, QRectF(frame_.lock.center() - QPointF(8, 8), QSizeF(16, 16)), look::muted);
    } else {
        const std::array<Icon, 4> icons{Icon::Pin, Icon::ClickThrough, lk.right_aligned ? Icon::AlignRight : Icon::AlignLeft, Icon::Gear};
        const std::array<OverlayPart, 4> parts{OverlayPart::Pin, OverlayPart::ClickThrough, OverlayPart::Align, OverlayPart::Settings};
        for (std::size_t i = 0; i < 4; ++i) {
            const QRectF& b = frame_.buttons[i];
            const bool lit = hover_.part == parts[i] || (i == 0 && lk.pinned);
            if (lit) {
                QPainterPath back;
                back.addRoundedRect(b, 6, 6);
                p.fillPath(back, look::btn_hover);
            }
            paint_icon(p, icons[i], QRectF(b.center() - QPointF(8, 8), QSizeF(16, 16)), lit ? look::text : look::muted);
        }
    }
    p.restore();
}

void OverlayView::paint_row(QPainter& p, const Drawn& d) const {
    const OverlayLook& lk = model_.look();
    p.save();
    if (d.extent < 1) p.setClipRect(d.geometry.row.adjusted(-20, 0, 20, 0), Qt::IntersectClip);
    p.setOpacity(d.opacity * lk.opacity);
    paint_avatar(p, d, d.geometry.avatar);
    const double pill_opacity = lk.keep_names ? 1.0 : lk.opacity + (1 - lk.opacity) * (d.has_menu ? d.hover : 0);
    p.setOpacity(d.opacity * pill_opacity);
    paint_pill(p, d);
    p.restore();
}

void OverlayView::paint_avatar(QPainter& p, const Drawn& d, const QRectF& box) const {
    const auto& user = d.row.user;
    const bool gone = is_gone(d.row.presence);
    p.setPen(Qt::NoPen);
    if (user.speaking && !gone) {
        p.setBrush(look::accent_soft);
        p.drawEllipse(box.adjusted(-look::ring, -look::ring, look::ring, look::ring));
        p.setBrush(look::accent);
        p.drawEllipse(box);
    }
    const QRectF inner = box.adjusted(look::avatar_border, look::avatar_border, -look::avatar_border, -look::avatar_border);
    QPainterPath circle;
    circle.addEllipse(inner);
    const double base = p.opacity();
    if (gone) p.setOpacity(base * 0.62);
    p.fillPath(circle, look::avatar_back);
    if (d.avatar == 1) {
        if (const AvatarPicture* picture = avatars_.loaded(user); picture && d.frame < picture->frames.size()) {
            QImage shown = picture->frames[d.frame];
            if (gone) {
                shown = shown.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter dim(&shown);
                dim.fillRect(shown.rect(), QColor(0, 0, 0, int(255 * 0.28)));
            }
            // Cropped to cover the disc.
            const double side = std::min(shown.width(), shown.height());
            const QRectF source((shown.width() - side) / 2, (shown.height() - side) / 2, side, side);
            p.save();
            p.setClipPath(circle, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(inner, shown, source);
            p.restore();
        }
    } else if (d.avatar == 2) {
        const LetterDisc letter = letter_disc(user);
        QColor colour = letter.colour;
        if (gone) {
            const int grey = int(qGray(colour.rgb()) * 0.72);
            colour = QColor(grey, grey, grey);
        }
        p.fillPath(circle, colour);
        p.save();
        p.setClipPath(circle, Qt::IntersectClip);
        p.setPen(gone ? QColor(184, 184, 184) : QColor(Qt::white));
        p.setFont(look::font(15, 700));
        p.drawText(inner, Qt::AlignCenter, letter.letter);
        p.restore();
    }
    p.setOpacity(base);
    if (muted(user) || deafened(user)) {
        p.setPen(Qt::NoPen);
        p.setBrush(look::badge_back);
        p.drawEllipse(d.geometry.badge);
        const bool deaf = deafened(user);
        const bool server = deaf ? user.server_deafened : user.server_muted;
        paint_icon(p, deaf ? Icon::HeadphonesOff : Icon::MicOff, QRectF(d.geometry.badge.center() - QPointF(6, 6), QSizeF(12, 12)),
                   server ? look::danger : look::muted);
    }
}

void OverlayView::paint_pill(QPainter& p, const Drawn& d) const {
    const auto& user = d.row.user;
    const bool horizontal = model_.view_options().horizontal;
    const bool right = right_aligned();
    const QPointF shift(pill_nudge(d), 0);
    const QRectF pill = d.geometry.pill.translated(shift);
    QPainterPath path;
    path.addRoundedRect(pill, look::pill_radius, look::pill_radius);
    const bool joined = d.row.presence == Presence::Joined;
    const bool leaving = is_gone(d.row.presence);
    if (joined || leaving) {
        paint_glow(p, pill, look::pill_radius, 2, 12, joined ? look::joined_glow : look::leaving_glow);
    }
    p.fillPath(path, joined ? look::joined_back : leaving ? look::leaving_back : look::pill);
    if (joined || leaving) {
        QPainterPath ring;
        ring.addRoundedRect(pill.adjusted(-0.5, -0.5, 0.5, 0.5), look::pill_radius + 0.5, look::pill_radius + 0.5);
        p.strokePath(ring, QPen(joined ? look::joined_ring : look::leaving_ring, 1));
    }
    if (d.has_menu && d.hover > 0) p.fillPath(path, with_alpha(look::hover_light, d.hover));
    if (d.sheen >= 0) {
        const double width = pill.width();
        const double offset = -1.1 * width + 2.2 * width * d.sheen;
        QLinearGradient band(pill.left() + offset, 0, pill.left() + offset + width, 0);
        band.setColorAt(0.25, Qt::transparent);
        band.setColorAt(0.5, look::sheen);
        band.setColorAt(0.75, Qt::transparent);
        p.save();
        p.setClipPath(path, Qt::IntersectClip);
        p.fillRect(pill, band);
        p.restore();
    }
    if (d.has_menu && d.hover > 0) {
        QPainterPath outline;
        outline.addRoundedRect(pill.adjusted(-1.75, -1.75, 1.75, 1.75), look::pill_radius + 1.75, look::pill_radius + 1.75);
        p.strokePath(outline, QPen(with_alpha(look::hover_outline, d.hover), 1.5));
    }

    const bool dim = muted(user) || deafened(user);
    const QColor colour = leaving ? look::leaving_text : dim ? look::muted : look::text;
    const QFont font = pill_font(horizontal);
    const QFontMetricsF fm(font);
    const QString name = shown_name(user);
    const QRectF name_box = d.geometry.name.translated(shift);
    const QString cut = fm.elidedText(name, Qt::ElideRight, name_box.width() + 0.5);
    p.save();
    p.setClipRect(name_box.intersected(pill), Qt::IntersectClip);
    if (leaving) p.setOpacity(p.opacity() * 0.78);
    p.setPen(colour);
    p.setFont(font);
    // A cut name starts at its own beginning: the left for most names, the right for right-to-left ones.
    const bool rtl = name.isRightToLeft();
    QTextOption option(Qt::AlignLeading | Qt::AlignVCenter);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(name_box, cut, option);
    if (leaving) {
        const double text_width = std::min(fm.horizontalAdvance(cut), name_box.width());
        const double left = rtl ? name_box.right() - text_width : name_box.left();
        const double y = name_box.top() + (name_box.height() - fm.height()) / 2 + fm.ascent() - fm.strikeOutPos();
        p.setPen(QPen(colour, 1.5));
        p.drawLine(QPointF(left, y), QPointF(left + text_width, y));
    }
    p.restore();

    std::size_t at = 0;
    if (!horizontal && muted(user))
        paint_icon(p, Icon::MicOff, d.geometry.icons[at++].translated(shift), user.server_muted ? look::danger : colour);
    if (!horizontal && deafened(user))
        paint_icon(p, Icon::HeadphonesOff, d.geometry.icons[at].translated(shift), user.server_deafened ? look::danger : colour);
    if (d.has_menu && !horizontal && d.geometry.hint.width() > 0.5) {
        const QRectF hint = d.geometry.hint.translated(shift);
        p.save();
        p.setClipRect(hint, Qt::IntersectClip);
        p.setOpacity(p.opacity() * d.hover);
        const QRectF icon = right ? QRectF(hint.right() - look::hint_width, hint.top(), look::hint_width, look::hint_width)
                                  : QRectF(hint.left(), hint.top(), look::hint_width, look::hint_width);
        paint_icon(p, Icon::Mouse, icon, look::menu_hint);
        p.restore();
    }
}

void OverlayView::paint_empty(QPainter& p) const {
    const OverlayLook& lk = model_.look();
    p.save();
    p.setOpacity(lk.opacity);
    QPainterPath panel;
    panel.addRoundedRect(frame_.empty_panel, 10, 10);
    p.fillPath(panel, look::pill);
    p.setPen(look::muted);
    if (frame_.empty_text) frame_.empty_text->draw(&p, frame_.empty_panel.topLeft() + QPointF(12, 14));
    if (!frame_.empty_button.isEmpty()) {
        const bool connect = !model_.alone() && empty_panel_button(lk.has_credentials, model_.state().status) == EmptyButton::Connect;
        const bool hot = hover_.part == (connect ? OverlayPart::ConnectButton : OverlayPart::SettingsButton);
        if (connect) {
            QPainterPath button;
            button.addRoundedRect(frame_.empty_button, 12, 12);
            p.fillPath(button, hot ? look::primary_hover : look::primary);
            p.setPen(Qt::white);
            p.setFont(connect_font());
            p.drawText(frame_.empty_button, Qt::AlignCenter, connect_text());
        } else {
            p.setPen(hot ? QColor(Qt::white) : look::text_button);
            p.setFont(text_button_font());
            p.drawText(frame_.empty_button, Qt::AlignLeft | Qt::AlignVCenter, settings_text());
        }
    }
    p.restore();
}

void OverlayView::paint_toast(QPainter& p) const {
    p.save();
    paint_glow(p, frame_.toast.translated(0, 6), 8, 0, 18, with_alpha(look::toast_shadow, 0.5));
    QPainterPath box;
    box.addRoundedRect(frame_.toast.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(box, look::toast_back);
    p.strokePath(box, QPen(look::line, 1));
    p.setPen(look::text);
    p.setFont(toast_font());
    p.drawText(frame_.toast, Qt::AlignCenter, frame_.toast_text);
    p.restore();
}

// --- what is where ------------------------------------------------------------

bool OverlayView::right_aligned() const { return model_.look().right_aligned; }

const OverlayView::Drawn* OverlayView::drawn(const std::string& id) const {
    for (const Drawn& d : frame_.rows)
        if (d.row.user.id == id) return &d;
    return nullptr;
}

OverlayHit OverlayView::hit(QPointF at) const {
    if (frame_.toolbar.contains(at)) {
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
    if (!frame_.viewport.contains(at)) return {};
    const QPointF q = to_list(at);
    for (const Drawn& d : frame_.rows) {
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
QRect OverlayView::pill_rect(const std::string& id) const {
    const Drawn* d = drawn(id);
    if (!d) return {};
    return to_widget(d->geometry.pill.translated(pill_nudge(*d), 0)).toAlignedRect();
}

double OverlayView::pill_nudge(const Drawn& d) const {
    if (!d.has_menu || model_.reduce_motion() || model_.view_options().horizontal) return 0;
    return (right_aligned() ? -3.0 : 3.0) * d.hover;
}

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
    std::vector<std::string> out;
    for (const Drawn& d : frame_.rows)
        if (d.opacity > 0.01 && d.extent > 0.01) out.push_back(d.row.user.id);
    return out;
}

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

std::vector<OverlayView::AccessibleItem> OverlayView::accessible_items() const {
    std::vector<AccessibleItem> out;
    out.push_back({channel_title(model_.state()), false, frame_.channel_name.toAlignedRect()});
    if (model_.look().click_through) {
        out.push_back({QString::fromUtf8(tooltip::click_through_badge), false, frame_.lock.toAlignedRect()});
    } else {
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back({tooltip_at(frame_.buttons[i].center()), true, frame_.buttons[i].toAlignedRect()});
    }
    for (const Drawn& d : frame_.rows)
        if (d.opacity > 0.01 && d.extent > 0.01)
            out.push_back({accessible_row_name(d.row), false, to_widget(d.geometry.row).toAlignedRect()});
    if (frame_.empty) {
        if (frame_.empty_text) out.push_back({frame_.empty_text->text(), false, to_widget(frame_.empty_panel).toAlignedRect()});
        if (!frame_.empty_button.isEmpty()) {
            const bool connect = empty_panel_button(model_.look().has_credentials, model_.state().status) == EmptyButton::Connect;
            out.push_back({connect ? connect_text() : settings_text(), true, to_widget(frame_.empty_button).toAlignedRect()});
        }
    }
    return out;
}

// --- input ----------------------------------------------------------------------

void OverlayView::set_hover(OverlayHit h) {
    if (h.part == hover_.part && h.user_id == hover_.user_id) return;
    hover_ = std::move(h);
    const OverlayLook& lk = model_.look();
    switch (hover_.part) {
    case OverlayPart::Toolbar:
    case OverlayPart::Title: setCursor(lk.pinned || lk.click_through ? Qt::ArrowCursor : Qt::OpenHandCursor); break;
    case OverlayPart::Pin:
    case OverlayPart::ClickThrough:
    case OverlayPart::Align:
    case OverlayPart::Settings:
    case OverlayPart::ConnectButton:
    case OverlayPart::SettingsButton: setCursor(Qt::PointingHandCursor); break;
    case OverlayPart::Avatar:
    case OverlayPart::Pill: setCursor(lk.click_through ? Qt::ArrowCursor : Qt::WhatsThisCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
    refresh();
}

void OverlayView::mouseMoveEvent(QMouseEvent* e) { set_hover(hit(e->position())); }

void OverlayView::leaveEvent(QEvent*) { set_hover({}); }

void OverlayView::mousePressEvent(QMouseEvent* e) {
    if (card_ && !card_->geometry().contains(e->position().toPoint())) close_card();
    if (e->button() != Qt::LeftButton) return;
    const OverlayHit h = hit(e->position());
    const OverlayLook& lk = model_.look();
    if ((h.part == OverlayPart::Toolbar || h.part == OverlayPart::Title) && !lk.pinned && !lk.click_through) {
        if (actions_.start_window_drag) actions_.start_window_drag();
        return;
    }
    pressed_ = h;
}

void OverlayView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const OverlayHit h = hit(e->position());
    const OverlayPart part = pressed_.part;
    pressed_ = {};
    if (h.part == part) press_button(part);
}

void OverlayView::press_button(OverlayPart part) {
    const OverlayLook lk = model_.look();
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
    if (now) model_.set_settings(std::move(*now));
}

void OverlayView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();  // never the native menu
    const OverlayHit h = hit(e->pos());
    if (h.part != OverlayPart::Avatar && h.part != OverlayPart::Pill) return;
    const bool primary = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    if (!may_open_card({model_.look().click_through, model_.now(), model_.last_toast_ms(), primary})) return;
    if (const Drawn* d = drawn(h.user_id)) open_card(d->row, e->pos());
}

void OverlayView::wheelEvent(QWheelEvent* e) {
    if (card_) close_card();
    const double step = e->angleDelta().y() / 120.0 * 40;
    if (model_.view_options().horizontal) scroll_.rx() -= step * (right_aligned() ? -1 : 1);
    else scroll_.ry() -= step;
    refresh();
    e->accept();
}

void OverlayView::resizeEvent(QResizeEvent*) {
    if (card_) close_card();
    refresh();
}

void OverlayView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && card_ && !isActiveWindow()) close_card();
    QWidget::changeEvent(e);
}

bool OverlayView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = tooltip_at(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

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

void OverlayView::close_card() {
    if (!card_) return;
    UserCard* card = card_;
    card_ = nullptr;
    card_for_.clear();
    card->hide();
    card->deleteLater();
    refresh();
    update();
}

}  // namespace parlo::ui::views
