/*
 * Builds one JSON object from the live overlay view and its model. overlay_snapshot finds the
 * window by its object name, asks the model for state and rows and the view for geometry, and
 * leaves each row and the open card to a helper. Rectangles go through screen_rect, so they come
 * out in screen pixels, or as null when empty. Since it reads widgets directly, it has to run on
 * the GUI thread.
 */
#include "overlay_snapshot.hpp"

#include "ui/views/avatar_address.hpp"
#include "ui/views/overlay_model.hpp"
#include "ui/views/overlay_parts.hpp"
#include "ui/views/overlay_texts.hpp"
#include "ui/views/overlay_view.hpp"
#include "ui/views/user_card.hpp"

#include <QApplication>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <array>
#include <utility>

namespace parlo::e2e::inspect {
namespace {

namespace views = ui::views;
using views::OverlayPart;

// Used both ways: as the keys of "parts" and, through part_name, to name an item's part. The size
// is written out, so it must change with the rows: with too few rows the array would end in null
// names.
const std::array<std::pair<const char*, OverlayPart>, 12> part_names{{
    {"toolbar", OverlayPart::Toolbar},
    {"title", OverlayPart::Title},
    {"dot", OverlayPart::Dot},
    {"channel_name", OverlayPart::ChannelName},
    {"pin", OverlayPart::Pin},
    {"click_through", OverlayPart::ClickThrough},
    {"align", OverlayPart::Align},
    {"settings", OverlayPart::Settings},
    {"lock", OverlayPart::Lock},
    {"empty_panel", OverlayPart::EmptyPanel},
    {"connect_button", OverlayPart::ConnectButton},
    {"settings_button", OverlayPart::SettingsButton},
}};

// Null for a part that is not in the table; overlay_snapshot writes that as a JSON null.
const char* part_name(OverlayPart part) {
    for (const auto& [name, p] : part_names)
        if (p == part) return name;
    return nullptr;
}

// The marks along the pill (mute, deafen) as the pointer finds them: the
// stretches of its middle whose tooltip is not the member's name.
Json marks_json(const views::OverlayView& view, const QRect& pill, const QString& name) {
    Json out = Json::array();
    QString last;
    int from = 0;
    // Ends the stretch that runs from `from` up to but not including `to`. Stretches without a
    // tooltip or with the member's name are dropped here.
    const auto close = [&](int to) {
        if (!last.isEmpty() && last != name)
            out.push_back({{"text", text(last)}, {"rect", screen_rect(&view, QRect(from, pill.top(), to - from, pill.height()))}});
    };
    // QRect::right() is the last pixel inside, so the loop goes one further, where the tooltip is
    // taken as empty and closes a stretch that reaches the edge. With left 10 and width 30, right
    // is 39 and x ends at 40; a mark that began at 30 is then written 10 wide.
    for (int x = pill.left(); x <= pill.right() + 1; ++x) {
        // The half pixel asks at the pixel's centre rather than at its corner.
        const QString tip = x <= pill.right() ? view.tooltip_at(QPointF(x + 0.5, pill.center().y() + 0.5)) : QString();
        if (tip == last) continue;
        // Must come before the two assignments, because close still reads the old text and the old
        // start.
        close(x);
        last = tip;
        from = x;
    }
    return out;
}

Json row_json(const views::OverlayView& view, const views::OverlayRow& row, bool shown) {
    namespace parts = views::overlay_parts;
    const auto& u = row.user;
    // A member who is leaving is never reported as speaking, even if the user's flag is still set.
    const bool gone = views::is_gone(row.presence);
    // When this is empty, the tooltip is an empty string, the marks an empty array and the
    // rectangle null.
    const QRect pill = view.pill_rect(u.id);
    return Json{
        {"id", u.id},
        {"name", text(views::shown_name(u))},
        {"shown", shown},
        {"speaking", u.speaking && !gone},
        {"muted", parts::muted(u)},
        {"server_muted", u.server_muted},
        {"deafened", parts::deafened(u)},
        {"server_deafened", u.server_deafened},
        {"joined", row.presence == views::Presence::Joined},
        {"leaving", gone},
        {"quiet", view.model().is_quiet(row)},
        {"own", view.model().is_own(row)},
        {"label", text(parts::accessible_row_name(row))},
        {"tooltip", pill.isEmpty() ? std::string() : text(view.tooltip_at(QRectF(pill).center()))},
        {"marks", pill.isEmpty() ? Json::array() : marks_json(view, pill, views::shown_name(u))},
        {"rect", screen_rect(&view, view.row_rect(u.id))},
        {"avatar", screen_rect(&view, view.avatar_rect(u.id))},
        {"pill", screen_rect(&view, pill)},
    };
}

Json card_json(const views::UserCard& card) {
    Json items = Json::array();
    for (const views::CardItem* item : card.items()) {
        // Asks whether the item would show if the card did, so the answer does not depend on the
        // card's own visibility.
        if (!item->isVisibleTo(&card)) continue;
        items.push_back({{"text", text(item->text())},
                         {"open", item->is_open()},
                         {"tooltip", text(item->toolTip())},
                         {"rect", screen_rect(item)}});
    }
    Json texts = Json::array();
    // The search goes through all descendants, not just direct children, so labels nested in other
    // widgets are found too.
    for (const QLabel* label : card.findChildren<QLabel*>())
        if (label->isVisibleTo(&card) && !label->text().isEmpty()) texts.push_back(text(label->text()));
    // Stays null when the card has no slider or keeps it hidden; "volume" and "volume_offered" are
    // written either way.
    Json slider = nullptr;
    if (const QSlider* s = card.slider(); s && s->isVisibleTo(&card))
        slider = {{"name", text(s->accessibleName())},
                  {"value", s->value()},
                  {"minimum", s->minimum()},
                  {"maximum", s->maximum()},
                  {"rect", screen_rect(s)}};
    const auto error = card.error();
    return Json{
        {"user_id", card.user_id()},
        {"name", text(card.accessibleName())},
        {"rect", screen_rect(&card)},
        {"items", std::move(items)},
        {"texts", std::move(texts)},
        {"volume_offered", card.volume_offered()},
        {"volume", card.slider_position()},
        {"slider", std::move(slider)},
        {"error", error ? Json(text(*error)) : Json(nullptr)},
    };
}

}  // namespace

// Takes the first window whose object name matches exactly, hidden ones included, and gives null
// when there is none. settings_snapshot finds its window through this too.
QWidget* top_level(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

Json overlay_snapshot() {
    QWidget* top = top_level("parlo-overlay");
    // The named window may be the view itself or only hold it; both layouts are accepted.
    auto* view = top ? qobject_cast<views::OverlayView*>(top) : nullptr;
    if (top && !view) view = top->findChild<views::OverlayView*>();
    // Also covers a missing window, since view is then null as well. Past this line both pointers
    // are set.
    if (!view) return Json{{"exists", false}};

    const views::OverlayModel& model = view->model();
    const views::OverlayLook& look = model.look();
    const auto& state = model.state();

    Json rows = Json::array();
    // The model's rows and what the view draws can differ, so each row carries "shown", true when
    // its id is among the drawn ones.
    const std::vector<std::string> drawn = view->drawn_ids();
    for (const views::OverlayRow* row : model.shown_rows())
        rows.push_back(row_json(*view, *row, std::ranges::find(drawn, row->user.id) != drawn.end()));

    // Every name in the table gets a key, with null for a part whose rectangle is empty, so a test
    // can look up a part without first checking that it exists.
    Json parts = Json::object();
    for (const auto& [name, part] : part_names) parts[name] = screen_rect(view, view->part_rect(part));

    Json items = Json::array();
    for (const auto& item : view->accessible_items()) {
        const char* part = part_name(item.part);
        items.push_back({{"name", text(item.name)},
                         {"button", item.button},
                         {"part", part ? Json(part) : Json(nullptr)},
                         {"rect", screen_rect(view, item.rect)}});
    }

    // Being alone counts as empty even while there are rows. In "panel_text" alone is asked first,
    // so its text wins over the status text; with rows and not alone the value is null.
    const bool empty = model.shown_rows().empty() || model.alone();
    return Json{
        {"exists", true},
        {"window_id", window_id(top)},
        {"visible", top->isVisible()},
        {"active", top->isActiveWindow()},
        {"geometry", screen_rect(top)},
        {"view", screen_rect(view)},
        {"status", std::string(discord::overlay::status_text(state.status))},
        {"message", state.message ? Json(*state.message) : Json(nullptr)},
        {"channel", state.channel ? Json(discord::overlay::to_json(*state.channel)) : Json(nullptr)},
        {"title", text(views::channel_title(state))},
        {"panel_text", !empty         ? Json(nullptr)
                       : model.alone() ? Json(views::alone_text)
                                       : Json(text(views::overlay_status_text(state)))},
        {"alone", model.alone()},
        {"pinned", look.pinned},
        {"click_through", look.click_through},
        {"right_aligned", look.right_aligned},
        {"opacity", look.opacity},
        {"keep_names", look.keep_names},
        {"window_opacity", top->windowOpacity()},
        {"view_options", storage::to_json(model.view_options())},
        {"reduce_motion", model.reduce_motion()},
        {"animating", view->animating()},
        {"rows", std::move(rows)},
        {"parts", std::move(parts)},
        {"items", std::move(items)},
        {"toast", model.toast() ? Json(text(*model.toast())) : Json(nullptr)},
        {"card", view->card() && view->card()->isVisible() ? card_json(*view->card()) : Json(nullptr)},
        {"input_region", screen_region(view, view->input_region())},
    };
}

}  // namespace parlo::e2e::inspect
