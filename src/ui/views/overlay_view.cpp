/*
 * Lays the overlay out as a Frame and repaints what differs from the frame before. Model changes,
 * loaded avatars and the animation timer all lead to refresh(), which lets compute() build the new
 * frame, marks the dirty region, updates the input region and keeps the timer running while
 * something moves. Row changes wait in pending_rows_ until sync_rows() takes them during
 * compute(). Motions, row spans and the scroll live on between frames; the rectangles are made
 * anew each time. Rows are laid out in unscaled list units, while toolbar, toast and scroll thumb
 * are in widget coordinates.
 */
#include "ui/views/overlay_view.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/avatar_loader.hpp"
#include "ui/views/look.hpp"
#include "ui/views/overlay_accessible.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_parts.hpp"
#include "ui/views/overlay_texts.hpp"
#include "ui/views/user_card.hpp"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace parlo::ui::views {

using discord::overlay::OverlayStatus;
namespace {

// About 60 frames a second while something moves; the timer stands still otherwise.
constexpr int frame_ms = 16;
constexpr int fade_ms = 280, collapse_ms = 200, hover_ms = 160, sheen_ms = 700;

}  // namespace

using namespace overlay_parts;

// Tells refresh() whether a row whose bounds stayed put must be painted again. A new field that
// alters how a row is painted has to be compared here, or the change stays unseen until something
// else repaints the row.
bool OverlayView::Drawn::same_look(const Drawn& o) const {
    return row == o.row && quiet == o.quiet && has_menu == o.has_menu && menu_open == o.menu_open &&
           opacity == o.opacity && extent == o.extent && hover == o.hover && sheen == o.sheen && avatar == o.avatar &&
           frame == o.frame &&
           geometry.pill == o.geometry.pill && geometry.avatar == o.geometry.avatar && geometry.name == o.geometry.name;
}

// Wires the signals, then lays out the first frame, so frame_ is filled before any paint event.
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
            // The card is dealt with before refresh(), because compute() reads card_ and card_for_
            // to mark the row whose menu is open.
            const OverlayRow* row = model_.row(card_for_);
            const bool present = row && !is_gone(row->presence);
            const Drawn* d = drawn(card_for_);
            if (!present && !(d && is_gone(d->row.presence))) close_card();
        }
        refresh();
    });
    // Changes are only gathered here and may add up over several signals; nothing is laid out
    // until the next refresh().
    connect(&model_, &OverlayModel::rows_changed, this, [this](const RowChanges& changes) { pending_rows_.add(changes); });
    connect(&model_, &OverlayModel::click_through_began, this, &OverlayView::close_card);
    connect(&avatars_, &AvatarLoader::changed, this, &OverlayView::refresh);
    refresh();
}

OverlayView::~OverlayView() = default;

// Turns list units into widget pixels, the same mapping paintEvent() sets on its painter. The two
// must stay alike, or repaints and the input region miss what is drawn.
QRectF OverlayView::to_widget(const QRectF& r) const {
    const double s = frame_.scale;
    return QRectF(frame_.viewport.topLeft() + (r.topLeft() - frame_.scroll) * s, r.size() * s);
}

// The inverse of to_widget(), for a point. compute() keeps the scale at 0.25 or more, so the
// division holds once a frame is laid out.
QPointF OverlayView::to_list(QPointF p) const { return (p - frame_.viewport.topLeft()) / frame_.scale + frame_.scroll; }

// Builds a whole frame for the time `now`: toolbar, rows near the window, empty panel, toast. It
// also moves state on: motions, spans, the clamped scroll and the two width caches change here, so
// it isn't a plain query.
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
    // The side with the buttons gets 8 of padding and the side with the dot 10, plus 1 for the
    // outline. Right alignment mirrors the bar, so the two swap.
    const double content_left = f.toolbar.left() + 1 + (right ? 8 : 10);
    const double content_right = f.toolbar.right() - 1 - (right ? 10 : 8);
    // Four buttons have three gaps between them; under click-through a single lock takes their
    // place and the title gains the room.
    const double actions_width = ct ? look::button : 4 * look::button + 3 * look::button_gap;
    const QRectF actions = right ? QRectF(content_left, mid - look::button / 2, actions_width, look::button)
                                 : QRectF(content_right - actions_width, mid - look::button / 2, actions_width, look::button);
    f.title = right ? QRectF(actions.right() + 8, f.toolbar.top(), std::max(0.0, content_right - actions.right() - 8), f.toolbar.height())
                    : QRectF(content_left, f.toolbar.top(), std::max(0.0, actions.left() - 8 - content_left), f.toolbar.height());
    f.dot = QRectF(right ? f.title.right() - 8 : f.title.left(), mid - 4, 8, 8);
    const QFontMetricsF tm(title_font());
    const QString title = channel_title(model_.state());
    if (title != title_text_) {
        // Measured once for each title, not on every frame.
        title_text_ = title;
        title_width_ = tm.horizontalAdvance(title);
    }
    // The 16 are the 8 pixel dot and a gap of 8 after it. A title wider than what is left is cut
    // when painted.
    const double name_width = std::min(title_width_, std::max(0.0, f.title.width() - 16));
    f.channel_name = QRectF(right ? f.title.right() - 16 - name_width : f.title.left() + 16, mid - tm.height() / 2, name_width, tm.height());
    if (ct) {
        f.lock = actions;
    } else {
        for (int i = 0; i < 4; ++i) {
            const double step = i * (look::button + look::button_gap);
            // Counted from the title's side in both layouts, so the pin is next to the title and
            // the settings button at the bar's outer edge.
            f.buttons[std::size_t(i)] = QRectF(right ? actions.right() - look::button - step : actions.left() + step, actions.top(),
                                               look::button, look::button);
        }
    }

    // The list, scaled as a whole by the row size.
    f.scale = std::max(0.25, opts.size / 100.0);
    // The viewport is in widget pixels. The strip leaves an edge free at the bottom, the list one
    // at the right, and a tiny window gives an empty viewport rather than a negative one.
    f.viewport = opts.horizontal ? QRectF(0, look::list_top, w, std::max(0.0, h - look::list_top - look::list_edge))
                                 : QRectF(0, look::list_top, std::max(0.0, w - look::list_edge), std::max(0.0, h - look::list_top));
    // From here on rows are measured in list units: a viewport 300 wide at 150 percent is a list
    // 200 wide.
    const double list_w = f.viewport.width() / f.scale, list_h = f.viewport.height() / f.scale;
    const QFont font = pill_font(opts.horizontal);
    const QFontMetricsF fm(font);
    const bool has_menu = !ct;

    // Only the rows on the window and near it are laid out: where they lie
    // along the list comes from the spans of every row.
    sync_rows();
    const double pad = opts.horizontal ? look::list_pad_x : look::list_pad_top;
    const double along_window = opts.horizontal ? list_w : list_h;
    // Where row k begins. In a right-aligned strip it is the right edge of the tile, counted
    // leftwards. Passing the number of rows gives the end of the list.
    const auto cursor_at = [&](std::size_t k) {
        const double along = spans_.start(k);
        return opts.horizontal ? (right ? list_w - look::list_pad_x - along : look::list_pad_x + along) : look::list_pad_top + along;
    };
    // Clamped before the window is chosen: after rows have gone, an old scroll could point past
    // the end and select no rows.
    clamp_scroll(f, cursor_at(spans_.size()), list_w, list_h);
    // A right-aligned strip scrolls towards negative x, so the distance is taken without its sign.
    const double along = (opts.horizontal ? std::abs(scroll_.x()) : scroll_.y()) - pad;
    // One window's length is added at either end: scrolled to 500 with a window of 200, rows
    // between 300 and 900 are laid out, and a short scroll finds its rows ready.
    const auto [first, last] = spans_.within(along - along_window, along + 2 * along_window);

    // The rows there that take room, and those that take none yet still
    // move (one coming back from nothing or fading into it).
    std::vector<std::size_t> window;
    // Jumps over folded rows instead of visiting each, so many quiet members cost little.
    for (std::size_t k = spans_.next_open(first); k < last; k = spans_.next_open(k + 1)) window.push_back(k);
    for (const auto& [id, m] : motion_) {
        const auto at = shown_of(id);
        // Rows with an extent were taken by the loop above; leaving them out here keeps an index
        // from appearing twice.
        if (!at || *at < first || *at >= last || spans_.extent(*at) > 0) continue;
        const bool moving = m.opacity.running(now) || m.extent.running(now) || settled_extent(model_.rows()[row_of(*at)]) > 0;
        if (moving) window.push_back(*at);
    }
    // The motions come in no particular order. The loop below needs rising indexes, since each
    // row's position depends on the extents of those before it.
    std::sort(window.begin(), window.end());

    // Collects the motions of the rows laid out now and replaces motion_ at the end, so rows that
    // leave the window don't pile up there.
    std::unordered_map<std::string, Motion> motion;
    for (const std::size_t k : window) {
        const OverlayRow* row = &model_.rows()[row_of(k)];
        // Read anew for each row: the spans were just given the current extent of the row before,
        // so the rows after a folding one close up in the same frame.
        double cursor = cursor_at(k);
        Drawn d;
        d.row = *row;
        d.quiet = model_.is_quiet(*row);
        d.has_menu = has_menu;
        d.menu_open = card_ && card_for_ == row->user.id;
        const auto found = motion_.find(row->user.id);
        const bool fresh = found == motion_.end();
        Motion m = fresh ? Motion{} : found->second;
        // A row fades when its member leaves or goes quiet, but only a quiet one folds as well; a
        // leaving member keeps the room until the row itself goes.
        const bool fading = row->presence == Presence::LeavingOut || d.quiet;
        if (fresh) {
            // A row that comes takes its look at once.
            m.opacity.jump(fading ? 0 : 1);
            m.extent.jump(d.quiet ? 0 : 1);
        } else if (fading) {
            // Under Reduce motion a quiet row vanishes at once, yet a leaving member still fades.
            const int fade = row->presence == Presence::LeavingOut ? fade_ms : (reduce ? 0 : fade_ms);
            m.opacity.go(0, now, fade);
            if (d.quiet) m.extent.go(0, now, reduce ? 0 : collapse_ms, reduce ? 0 : fade_ms);
        } else {
            // A member who speaks again is there at once, ring and all.
            m.opacity.jump(1);
            m.extent.jump(1);
        }
        const bool hovered = has_menu && hover_.user_id == row->user.id &&
                             (hover_.part == OverlayPart::Avatar || hover_.part == OverlayPart::Pill);
        m.hover.go(hovered || d.menu_open ? 1 : 0, now, reduce ? 0 : hover_ms);
        // The sheen runs once for each visit of the pointer. The flag stays set after the sweep
        // has ended and is cleared when the pointer goes, which stops the sweep from starting over
        // on each frame.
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
        // -1 tells paint_pill() that there is no sheen, since 0 is the sweep's first position.
        d.sheen = m.sheen_running && m.sheen.running(now) && !reduce ? m.sheen.value(now) : -1;
        // 1 stands for a loaded picture and 2 for one that failed, which gets the letter disc.
        // While neither holds, the field keeps its default.
        if (const AvatarPicture* picture = avatars_.loaded(row->user)) {
            d.avatar = 1;
            // A moving picture keeps still under Reduce motion.
            if (picture->moving() && !reduce) {
                d.frame = picture->frame_index(now);
                // Keeps the timer running in refresh() although no row motion is under way.
                f.pictures_move = true;
            }
        } else if (avatars_.failed(row->user)) {
            d.avatar = 2;
        }

        const QString name = shown_name(row->user);
        // The prefix is needed because strip and list use different font sizes, so one name has
        // two widths.
        const std::string key = (opts.horizontal ? "h" : "v") + name.toStdString();
        // Bounds the cache as names come and go. Clearing comes before the lookup, so the iterator
        // used below stays valid.
        if (name_widths_.size() > 4096) name_widths_.clear();
        auto width_of = name_widths_.find(key);
        if (width_of == name_widths_.end()) width_of = name_widths_.emplace(key, fm.horizontalAdvance(name)).first;
        RowMetrics metrics;
        metrics.name_width = width_of->second;
        metrics.line_height = fm.height();
        // Must agree with the icons paint_pill() draws: up to two in the list, none in the strip.
        metrics.icons = opts.horizontal ? 0 : int(muted(row->user)) + int(deafened(row->user));
        metrics.hint = has_menu && !opts.horizontal;
        metrics.hint_open = d.hover;
        if (opts.horizontal) {
            // A folding tile gets narrower with its extent. In a right-aligned strip the cursor is
            // the tile's right edge, so the left one lies a tile's width before it.
            const double tile = look::tile_width * d.extent;
            d.geometry = strip_tile(metrics, right ? cursor - tile : cursor, d.extent);
        } else {
            d.geometry = list_row(metrics, cursor, list_w, right, d.extent);
        }
        // Must happen before the next turn of the loop, which reads its cursor from the spans.
        spans_.set(k, d.extent);
        motion.emplace(row->user.id, m);
        f.rows.push_back(std::move(d));
    }
    // A row that leaves the window takes the extent it is heading for.
    for (const auto& [id, m] : motion_)
        if (!motion.contains(id))
            if (const auto at = shown_of(id)) spans_.set(*at, settled_extent(model_.rows()[row_of(*at)]));
    // Not before the loop above, which compares the old motions with the new ones to find the rows
    // that dropped out.
    motion_ = std::move(motion);
    // The extents may have changed in the loop, and with them the list's length. Without a second
    // clamp a shrinking list would stay scrolled past its end for a frame.
    clamp_scroll(f, cursor_at(spans_.size()), list_w, list_h);
    f.scroll = scroll_;

    // The empty panel.
    f.empty = shown_count() == 0;
    if (f.empty) {
        const double panel_w = std::max(0.0, list_w - 2 * look::list_pad_x - 16);
        const QString text = model_.alone() ? QString::fromUtf8(alone_text) : overlay_status_text(model_.state());
        auto layout = std::make_shared<QTextLayout>(text, paragraph_font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        // paint_empty() decides by the same rule which button it draws in the rectangle placed
        // here; the two must stay in step.
        const EmptyButton button = model_.alone() ? EmptyButton::None : empty_panel_button(model_.look().has_credentials, model_.state().status);
        QSizeF button_size;
        if (button == EmptyButton::Connect) {
            const QFontMetricsF bm(connect_font());
            // 14 of padding at the sides and 10 above and below the text. The settings button is
            // bare text and gets none.
            button_size = QSizeF(bm.horizontalAdvance(connect_text()) + 28, bm.height() + 20);
        } else if (button == EmptyButton::OpenSettings) {
            const QFontMetricsF bm(text_button_font());
            button_size = QSizeF(bm.horizontalAdvance(settings_text()), bm.height());
        }
        // 18.85 for each line, whatever height the font reports.
        const double line_height = 13 * 1.45;
        // Lays the text out `width` wide, its lines starting `top` down; gives its height.
        const auto lay_text = [&](double width, double top) {
            double y = 0;
            // Starting the layout over drops the earlier lines, so the same object can be laid out
            // at one width to measure and again at its final place.
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(std::max(1.0, width));
                line.setPosition(QPointF(0, top + y + (line_height - line.height()) / 2));
                y += line_height;
            }
            layout->endLayout();
            return y;
        };
        const QPointF origin(look::list_pad_x + 8, look::list_pad_top + 8);
        // The 24 are the 12 of margin at each side that paint_empty() also uses.
        const double y = lay_text(panel_w - 24, 0);
        // Top margin, text, 8 of space, bottom margin: two lines make 14 + 37.7 + 8 + 14 = 73.7.
        double height = 14 + y + 8 + 14;
        const double gap = button == EmptyButton::Connect ? 8 : 0;
        if (button != EmptyButton::None) height += gap + button_size.height();
        const double beside_width = panel_w - 24 - button_size.width() - 16;
        // Beside the text only if the panel would overrun the list and at least 120 stay for the
        // text. In a window both low and narrow the button remains below.
        if (button != EmptyButton::None && origin.y() + height > list_h && beside_width >= 120) {
            // Too low a window (the strip) for the button under the text:
            // it goes beside it, both centred on one band.
            const double text_h = lay_text(beside_width, 0);
            // The taller of the two sets the band. The text must be measured at the narrower width
            // first, since it may break into more lines there.
            const double band = std::max(text_h, button_size.height());
            lay_text(beside_width, (band - text_h) / 2);
            height = 14 + band + 14;
            f.empty_button = QRectF(QPointF(origin.x() + panel_w - 12 - button_size.width(), origin.y() + 14 + (band - button_size.height()) / 2),
                                    button_size);
        } else if (button != EmptyButton::None) {
            f.empty_button = QRectF(QPointF(origin.x() + 12, origin.y() + 14 + y + 8 + gap), button_size);
        }
        // The frame shares ownership of the layout, so it lives as long as the frame that draws
        // it.
        f.empty_text = layout;
        f.empty_panel = QRectF(origin, QSizeF(panel_w, height));
    }

    // The toast.
    if (model_.toast()) {
        f.toast_text = *model_.toast();
        const QFontMetricsF om(toast_font());
        // 11 of padding at each side, 7 above and below.
        const double tw = om.horizontalAdvance(f.toast_text) + 22, th = om.height() + 14;
        f.toast = QRectF(w / 2 - tw / 2, 48, tw, th);
    }
    return f;
}

// Scrolling when the rows overflow the list: the scroll kept within the
// rows, which end at `cursor`, and the thumb that shows where it is.
void OverlayView::clamp_scroll(Frame& f, double cursor, double list_w, double list_h) {
    const bool right = model_.look().right_aligned;
    f.scroll_thumb = {};
    if (model_.view_options().horizontal) {
        // The cursor lies past the gap that follows the last tile, not at the tile's own edge, so
        // the gap enters the sum.
        const double content = right ? list_w - cursor + look::tile_gap : cursor - look::tile_gap + look::list_pad_x;
        const double overflow = std::max(0.0, content - list_w);
        scroll_.setY(0);
        // A right-aligned strip rests at 0 and scrolls to negative x, the other way round from a
        // left-aligned one.
        scroll_.setX(right ? std::clamp(scroll_.x(), -overflow, 0.0) : std::clamp(scroll_.x(), 0.0, overflow));
        if (overflow > 0) {
            // Both are shares of the content: with 600 of content in a list of 200, a scroll of
            // 300 gives a thumb a third of the viewport long that starts halfway along.
            const double along = std::abs(scroll_.x()) / content, share = list_w / content;
            const double length = f.viewport.width() * share;
            const double start = right ? f.viewport.right() - f.viewport.width() * along - length : f.viewport.left() + f.viewport.width() * along;
            f.scroll_thumb = QRectF(start, f.viewport.bottom() - 8, length, 8);
        }
    } else {
        // The rows' end already includes the padding above them, so only the bottom padding is
        // added. Scrolled fully down, the thumb's end meets the viewport's.
        const double content = cursor + look::list_pad_bottom;
        const double overflow = std::max(0.0, content - list_h);
        scroll_.setX(0);
        scroll_.setY(std::clamp(scroll_.y(), 0.0, overflow));
        if (overflow > 0)
            f.scroll_thumb = QRectF(f.viewport.right() - 8, f.viewport.top() + f.viewport.height() * scroll_.y() / content, 8,
                                    f.viewport.height() * list_h / content);
    }
}

// The rows shown, brought up to the model: all of them again when rows
// came, went or the options changed, else only the spans of those changed.
void OverlayView::sync_rows() {
    // Taken and emptied in one step, so that a change is handled once.
    const RowChanges changes = std::exchange(pending_rows_, {});
    const auto& rows = model_.rows();
    if (changes.all) {
        // Looked up again on each full rebuild, as an index is good only for the row order it was
        // found in.
        hidden_row_.reset();
        const std::optional<std::string>& me = model_.state().me_id;
        if (me && model_.view_options().hide_me) hidden_row_ = model_.row_index(*me);
        std::vector<double> extents;
        extents.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // An empty hidden_row_ compares unequal to every index, so no row is skipped then.
            if (i == hidden_row_) continue;
            const auto m = motion_.find(rows[i].user.id);
            // A row in motion keeps its extent of this moment; the settled one would make it jump
            // whenever somebody else joins or leaves.
            extents.push_back(m != motion_.end() ? m->second.extent.value(model_.now()) : settled_extent(rows[i]));
        }
        const bool horizontal = model_.view_options().horizontal;
        // Strip tiles are spaced by a gap; list rows follow each other directly.
        spans_.assign(std::move(extents), horizontal ? look::tile_width : list_row_height(), horizontal ? look::tile_gap : 0);
        return;
    }
    for (const std::string& id : changes.ids) {
        const auto at = shown_of(id);
        // A row on the window follows its own motion.
        if (!at || motion_.contains(id)) continue;
        // Compares the room the row takes now with the room it should take; a change that leaves
        // it alone, such as a speaking mark on a loud row, needs no new span.
        const double was = spans_.extent(*at), now = settled_extent(rows[row_of(*at)]);
        if (was == now) continue;
        // A row that comes back or goes quiet moves from where it was, should
        // it be on the window.
        Motion& m = motion_[id];
        // Starting from the old extent makes compute() find a known row instead of a fresh one, so
        // it moves to its new state. If the row is off the window, compute() drops this motion and
        // sets the settled extent.
        m.opacity.jump(was);
        m.extent.jump(was);
    }
}

// Turns a member's id into an index among the shown rows, closing the hole the hidden row leaves:
// with row 2 hidden, model row 5 is shown row 4, row 1 stays 1, and row 2 has none. Spans use
// shown indexes and model_.rows() model ones, so the two mustn't be mixed.
std::optional<std::size_t> OverlayView::shown_of(const std::string& id) const {
    const auto index = model_.row_index(id);
    if (!index || index == hidden_row_) return std::nullopt;
    return hidden_row_ && *index > *hidden_row_ ? *index - 1 : *index;
}

// The extent a row comes to rest at, with any motion left out: nothing for a quiet one, full for
// the others.
double OverlayView::settled_extent(const OverlayRow& row) const { return model_.is_quiet(row) ? 0.0 : 1.0; }

// Replaces the frame and asks for a repaint of the difference. Whatever changes the model, hover,
// scroll or card must end up here to be seen.
void OverlayView::refresh() {
    const std::int64_t now = model_.now();
    // compute() reads only the model, the motions and the pointer, never the frame before.
    const Frame before = std::move(frame_);
    frame_ = compute(now);
    const Frame& f = frame_;

    // The rows' bounds, with their ring and glow, in the widget.
    for (Drawn& d : frame_.rows) {
        // The union covers the ring and the pill's glow, which reach past the row itself.
        // paintEvent() skips rows by these bounds, so too small a margin would leave traces
        // behind.
        QRectF r = d.geometry.row.united(d.geometry.avatar.adjusted(-look::ring, -look::ring, look::ring, look::ring));
        r = r.united(d.geometry.pill.adjusted(-16, -16, 16, 16));
        d.bounds = to_widget(r).adjusted(-1, -1, 1, 1);
    }

    QRegion dirty;
    const auto rect_of = [](const QRectF& r) { return r.toAlignedRect().adjusted(-1, -1, 1, 1); };
    // A change of scale, viewport or scroll moves all rows at once, so comparing them one by one
    // would gain nothing.
    const bool everything = first_frame_ || before.scale != f.scale || before.viewport != f.viewport ||
                            before.scroll != f.scroll || before.toolbar != f.toolbar;
    first_frame_ = false;
    if (everything) {
        dirty = QRegion(rect());
    } else {
        // The toolbar: anything on it changed.
        const bool toolbar_same = before.toolbar == f.toolbar && before.title == f.title &&
                                  before.channel_name == f.channel_name && before.buttons == f.buttons && before.lock == f.lock;
        // The rectangles tell about moves, the signature about the rest: status, title, hover,
        // flags and opacity.
        if (!toolbar_same || toolbar_signature_ != toolbar_signature()) dirty += rect_of(f.toolbar);
        // The keys are views into the ids of `before`, which stays untouched until the function
        // ends.
        std::unordered_map<std::string_view, const Drawn*> old;
        for (const Drawn& d : before.rows) old.emplace(d.row.user.id, &d);
        for (const Drawn& d : f.rows) {
            const auto found = old.find(d.row.user.id);
            if (found == old.end()) {
                dirty += d.bounds.toAlignedRect();
                continue;
            }
            const Drawn& o = *found->second;
            // What remains in the map after the loop are the rows that are no longer laid out.
            old.erase(found);
            if (o.bounds != d.bounds) {
                // The old place has to be cleared and the new one painted.
                dirty += o.bounds.toAlignedRect();
                dirty += d.bounds.toAlignedRect();
            } else if (!d.same_look(o)) {
                Drawn only_mark = d;
                // Gives the copy the old speaking mark; if it then equals the old row, that mark
                // was the sole difference and the pill needn't be painted again.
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
        // A row no longer laid out is painted over, unless nothing of it showed.
        for (const auto& [id, o] : old)
            if (o->opacity > 0.001) dirty += o->bounds.toAlignedRect();
        // compute() makes a new layout object each time, so the texts are compared instead of the
        // pointers.
        const bool empty_same = before.empty == f.empty && before.empty_panel == f.empty_panel &&
                                before.empty_button == f.empty_button &&
                                (!f.empty || (before.empty_text && f.empty_text && before.empty_text->text() == f.empty_text->text()));
        if (!empty_same) {
            if (before.empty) dirty += rect_of(to_widget(before.empty_panel));
            if (f.empty) dirty += rect_of(to_widget(f.empty_panel));
        }
        if (before.toast != f.toast || before.toast_text != f.toast_text) {
            // The old and the new place, with more room below because the toast's shadow is moved
            // down.
            dirty += rect_of(before.toast.adjusted(-20, -20, 20, 26));
            dirty += rect_of(f.toast.adjusted(-20, -20, 20, 26));
        }
    }
    // Stored after the comparison above, and also after a full repaint, so the next frame is held
    // against what was just shown.
    toolbar_signature_ = toolbar_signature();
    if (!dirty.isEmpty()) update(dirty);
    update_input_region();

    // Looks at motions and moving pictures; when all have come to rest the timer stops, and an
    // idle overlay lays out no frames.
    bool moving = frame_.pictures_move;
    for (const auto& [id, m] : motion_)
        if (m.opacity.running(now) || m.extent.running(now) || m.hover.running(now) || (m.sheen_running && m.sheen.running(now)))
            moving = true;
    // start() on a running timer would begin its interval anew, so it is called only when the
    // timer is idle.
    if (moving && !animation_.isActive()) animation_.start();
    if (!moving) animation_.stop();
}

// Puts the toolbar's look that its rectangles don't show into one string to compare. Anything new
// that paint_toolbar() reads from the model belongs in it.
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

namespace {

// The union of many rectangles, joined in pairs and the pairs again: adding
// them one by one to a region costs the square of their number.
QRegion united(std::vector<QRegion> parts) {
    if (parts.empty()) return {};
    // With five parts, step 1 joins 0+1 and 2+3, step 2 joins 0+2 and step 4 adds the last one, so
    // the whole union ends up in the first.
    for (std::size_t step = 1; step < parts.size(); step *= 2)
        for (std::size_t i = 0; i + step < parts.size(); i += 2 * step) parts[i] += parts[i + step];
    return parts.front();
}

}  // namespace

// Collects the places where the overlay takes the pointer: toolbar, visible rows, empty panel,
// scroll thumb and an open card. It works from the frame's rectangles, not from painted pixels, so
// gaps between rows stay out of it.
void OverlayView::update_input_region() {
    std::vector<QRegion> parts;
    parts.reserve(2 * frame_.rows.size() + 4);
    parts.emplace_back(frame_.toolbar.toAlignedRect());
    // Rows only where the list shows them.
    const QRect list = frame_.viewport.toAlignedRect();
    for (const Drawn& d : frame_.rows) {
        // A row faded or folded to almost nothing shouldn't catch clicks.
        if (d.opacity < 0.01 || d.extent < 0.01) continue;
        // The ring's room whether it shows or not: a speaking mark leaves the shape as it is.
        const double out = look::ring;
        const QRect avatar = to_widget(d.geometry.avatar.adjusted(-out, -out, out, out)).toAlignedRect() & list;
        const QRect pill = to_widget(d.geometry.pill).toAlignedRect() & list;
        if (!avatar.isEmpty()) parts.emplace_back(avatar);
        if (!pill.isEmpty()) parts.emplace_back(pill);
    }
    if (frame_.empty) parts.emplace_back(to_widget(frame_.empty_panel).toAlignedRect());
    parts.emplace_back(frame_.scroll_thumb.toAlignedRect());
    if (card_ && card_->isVisible()) parts.emplace_back(card_->geometry());
    // Cut to the widget, since a scaled panel or a card may reach beyond it.
    QRegion region = united(std::move(parts)) & QRegion(rect());
    // Sent only when the shape differs, as this runs on each animation frame.
    if (region != input_region_) {
        input_region_ = region;
        emit input_region_changed(input_region_);
    }
}

}  // namespace parlo::ui::views
