/*
 * Describes the overlay and its user card to assistive technology. The factory wraps the view, the
 * card and the card's items when Qt asks for them. The view's painted items are no widgets, so
 * OverlayAccessible makes an ItemAccessible for each on demand and registers it by id. Those items
 * hold only an index and look everything else up in the view, so they follow its current contents.
 */
#include "ui/views/overlay_accessible.hpp"

#include "ui/views/overlay_view.hpp"
#include "ui/views/user_card.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include <vector>

namespace parlo::ui::views {
namespace {

class OverlayAccessible;

// One painted item, read from the view each time it is asked; a button can
// be pressed.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index is the item's identity: if the view's items change, the same object describes
    // whatever now stands at that place.
    ItemAccessible(OverlayAccessible* parent, OverlayView* view, int index) : parent_(parent), view_(view), index_(index) {}

    // False once the view has fewer items than this index. The methods that read an item check it
    // first, because a client may hold on to an interface after the list has shrunk.
    bool isValid() const override { return view_ && index_ < int(view_->accessible_items().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return view_->accessible_items()[std::size_t(index_)].name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Item rectangles are in the view's coordinates, while accessibility clients expect screen
    // coordinates.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = view_->accessible_items()[std::size_t(index_)].rect;
        return QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        if (!isValid()) return QAccessible::NoRole;
        return view_->accessible_items()[std::size_t(index_)].button ? QAccessible::Button : QAccessible::ListItem;
    }
    // Only buttons offer the action interface, so list items aren't announced as something that
    // can be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && role() == QAccessible::Button ? static_cast<QAccessibleActionInterface*>(this)
                                                                                      : nullptr;
    }
    QStringList actionNames() const override {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    // Goes through the view's own press(), with the part looked up at the moment of the action.
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) view_->press(view_->accessible_items()[std::size_t(index_)].part);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        else if (role() == QAccessible::Button) s.focusable = false;
        return s;
    }

private:
    OverlayAccessible* parent_;
    OverlayView* view_;
    int index_;
};

// Children are numbered with the painted items first and the card, if there is one, last: with 5
// items and a card, the card is child 5 and childCount() is 6.
class OverlayAccessible : public QAccessibleWidget {
public:
    explicit OverlayAccessible(OverlayView* view) : QAccessibleWidget(view, QAccessible::Pane), view_(view) {}
    // Painted items have no QObject whose end would remove them from Qt's cache, so their
    // interfaces are deleted by id here.
    ~OverlayAccessible() override {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(view_->accessible_items().size()) + card_count(); }
    QAccessibleInterface* child(int index) const override {
        const int items = int(view_->accessible_items().size());
        if (index < 0 || index >= childCount()) return nullptr;
        if (index >= items) return QAccessible::queryAccessibleInterface(view_->card());
        // Creates interfaces up to the wanted index without gaps, so a place in ids_ always equals
        // the item's index. Entries are kept when the view shrinks and used again when it grows.
        while (int(ids_.size()) <= index)
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new ItemAccessible(const_cast<OverlayAccessible*>(this), view_, int(ids_.size()))));
        return QAccessible::accessibleInterface(ids_[std::size_t(index)]);
    }
    // The reverse of child(): painted items are found by comparing interfaces, the card by its
    // widget.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return int(i);
        if (view_->card() && child && child->object() == view_->card()) return int(view_->accessible_items().size());
        return -1;
    }

private:
    int card_count() const { return view_->card() ? 1 : 0; }
    OverlayView* view_;
    // Mutable because child() is const in Qt's interface but fills this list as it goes.
    mutable std::vector<QAccessible::Id> ids_;
};

// Defined down here because converting parent_ to its base class needs the full definition of
// OverlayAccessible.
QAccessibleInterface* ItemAccessible::parent() const { return parent_; }

// A card item; the volume item says whether its slider is open.
class CardItemAccessible : public QAccessibleWidget {
public:
    explicit CardItemAccessible(CardItem* item) : QAccessibleWidget(item, QAccessible::MenuItem, item->text()), item_(item) {}
    // Extends the widget's usual state. Expanded and collapsed are always set as opposites, and
    // items of other kinds get neither.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (item_->kind() == CardItem::Kind::Volume) {
            s.expandable = true;
            s.expanded = item_->is_open();
            s.collapsed = !item_->is_open();
        }
        return s;
    }

private:
    CardItem* item_;
};

// Returning null for other objects leaves them to Qt's remaining factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<OverlayView*>(object)) return new OverlayAccessible(view);
    if (auto* card = qobject_cast<UserCard*>(object)) return new QAccessibleWidget(card, QAccessible::PopupMenu, card->accessibleName());
    if (auto* item = qobject_cast<CardItem*>(object)) return new CardItemAccessible(item);
    return nullptr;
}

}  // namespace

// The static's initialiser runs once, even with calls from several threads, so repeated calls
// don't install the factory again.
void install_overlay_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

}  // namespace parlo::ui::views
