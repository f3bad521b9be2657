/*
 * Flattens the settings window's widget tree into one list. settings_snapshot walks all
 * descendants, role_of decides which of them count, and widget_json writes the shared fields
 * followed by those that belong to the widget's class. Facts about the window come from the
 * top-level widget, while the tab comes from the SettingsWindow object, which may be that widget
 * or sit inside it.
 */
#include "settings_snapshot.hpp"

#include "overlay_snapshot.hpp"
#include "ui/views/settings_window.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>

namespace parlo::e2e::inspect {
namespace {

namespace views = ui::views;

// The name a screen reader gives the widget (its own accessible name, else
// what its accessibility interface says: a button's text, a label's).
QString accessible_name(QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // A widget without an accessibility interface gets an empty name rather than failing.
    return a ? a->text(QAccessible::Name) : QString();
}

// The order matters: check boxes and radio buttons are also QAbstractButtons, and a scroll bar is
// also a QAbstractSlider, so the narrower class has to be asked first. Null means the widget is
// left out of the snapshot.
const char* role_of(QWidget* w) {
    if (w->inherits("QCheckBox")) return "checkbox";
    if (w->inherits("QRadioButton")) return "radio";
    if (qobject_cast<QAbstractButton*>(w)) return "button";
    if (qobject_cast<QScrollBar*>(w)) return "scrollbar";
    if (qobject_cast<QAbstractSlider*>(w)) return "slider";
    if (qobject_cast<QLineEdit*>(w)) return "edit";
    if (qobject_cast<QListWidget*>(w)) return "list";
    if (qobject_cast<QTabBar*>(w)) return "tabs";
    if (qobject_cast<QLabel*>(w)) return "label";
    return nullptr;
}

// Whether the whole widget shows: no ancestor (the scrolled view above
// all) cuts any of it off.
bool wholly_shown(const QWidget* w) {
    const QWidget* top = w->window();
    // This and the ancestors' rectangles are all in the window's coordinates, so they can be
    // intersected directly.
    const QRect mine(w->mapTo(top, QPoint(0, 0)), w->size());
    QRect shown = mine;
    // Each ancestor can only shrink the rectangle. A widget 30 high that starts at 590 inside a
    // view ending at 600 keeps 10 of its height, no longer equals its own rectangle and is not in
    // view. The loop stops below the window, whose own bounds are checked in the return.
    for (const QWidget* up = w->parentWidget(); up && up != top; up = up->parentWidget())
        shown &= QRect(up->mapTo(top, QPoint(0, 0)), up->size());
    return shown == mine && top->rect().contains(mine);
}

// `role` must not be null, as it is made into a JSON string; settings_snapshot skips such widgets
// first.
Json widget_json(QWidget* w, const char* role) {
    Json out{{"name", text(accessible_name(w))},
             {"role", role},
             {"object", text(w->objectName())},
             {"enabled", w->isEnabled()},
             {"in_view", wholly_shown(w)},
             {"focused", w->hasFocus()},
             {"rect", screen_rect(w)}};
    // No widget can belong to two of these classes, so unlike in role_of the order of the branches
    // is free. A scroll bar gets its value and range from the slider branch.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        out["text"] = text(b->text());
        out["checked"] = b->isChecked();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        out["text"] = text(l->text());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A password field's text is what it shows, not what it holds.
        out["text"] = text(e->echoMode() == QLineEdit::Normal ? e->text() : e->displayText());
        out["placeholder"] = text(e->placeholderText());
        out["read_only"] = e->isReadOnly();
    } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        out["value"] = s->value();
        out["minimum"] = s->minimum();
        out["maximum"] = s->maximum();
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        Json items = Json::array();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // Hidden rows are skipped, so a position in "items" need not be the row number in the
            // list.
            if (item->isHidden()) continue;
            // visualItemRect answers in the viewport's coordinates, so the viewport, not the list,
            // has to do the mapping.
            items.push_back({{"text", text(item->text())},
                             {"rect", screen_rect(list->viewport(), list->visualItemRect(item))}});
        }
        out["items"] = std::move(items);
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        Json items = Json::array();
        for (int i = 0; i < tabs->count(); ++i)
            items.push_back({{"text", text(tabs->tabText(i))},
                             {"current", i == tabs->currentIndex()},
                             {"enabled", tabs->isTabEnabled(i)},
                             {"rect", screen_rect(tabs, tabs->tabRect(i))}});
        out["items"] = std::move(items);
    }
    // The key is missing, not empty, when there is no tooltip.
    if (!w->toolTip().isEmpty()) out["tooltip"] = text(w->toolTip());
    return out;
}

}  // namespace

Json settings_snapshot() {
    QWidget* top = top_level("parlo-settings");
    // The window has no meta-object of its own: found by its C++ type.
    auto* settings = dynamic_cast<views::SettingsWindow*>(top);
    // When the named window is not a SettingsWindow itself, the first descendant of that type is
    // taken.
    if (top && !settings)
        for (QWidget* w : top->findChildren<QWidget*>())
            if ((settings = dynamic_cast<views::SettingsWindow*>(w))) break;
    if (!settings) return Json{{"exists", false}};

    Json widgets = Json::array();
    for (QWidget* w : settings->findChildren<QWidget*>()) {
        const char* role = role_of(w);
        // Visibility is asked relative to the window, so a hidden window still lists the widgets
        // it would show.
        if (!role || !w->isVisibleTo(top)) continue;
        // A label that only holds a picture or nothing says nothing.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text().isEmpty()) continue;
        widgets.push_back(widget_json(w, role));
    }
    // `top` cannot be null here, because `settings` was reached through it. Every tab other than
    // General is written as "join-history".
    return Json{
        {"exists", true},
        {"window_id", window_id(top)},
        {"visible", top->isVisible()},
        {"active", top->isActiveWindow()},
        {"title", text(top->windowTitle())},
        {"geometry", screen_rect(top)},
        {"tab", settings->tab() == views::SettingsWindow::Tab::General ? "general" : "join-history"},
        {"widgets", std::move(widgets)},
    };
}

}  // namespace parlo::e2e::inspect
