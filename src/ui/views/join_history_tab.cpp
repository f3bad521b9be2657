/*
 * Shows the recorded join and leave events and passes the user's changes on through the given
 * actions. Clicks and load() send requests; their answers come back through callbacks, which
 * update the entries, hand new settings to settings_answered_ or show an error. show_entries()
 * rebuilds the list from entries_ and settings_, so both setters end in it. EntryDelegate then
 * paints each row from the data stored on its item.
 */
#include "ui/views/join_history_tab.hpp"

#include "ui/views/icons.hpp"
#include "ui/views/look.hpp"
#include "ui/views/settings_style.hpp"
#include "ui/views/settings_texts.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace parlo::ui::views {
namespace {

// show_entries() writes these roles and EntryDelegate reads them; the name itself travels in the
// display role.
constexpr int kind_role = Qt::UserRole;
constexpr int time_role = Qt::UserRole + 1;
// Used both for the size of a row and for the height of the whole list, so the two can't drift
// apart.
constexpr int row_height = 35;

// One entry: its mark in its colour, the name (cut with an ellipsis) and the time.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), row_height};
    }

    // Paints the whole row without calling the base class, so no selection or hover background
    // appears. The time is measured and placed first, from the right, and the name gets the width
    // that is left.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = storage::JoinKind(index.data(kind_role).toInt());
        const QRect r = option.rect.adjusted(6, 0, -6, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(look::rgba(0xffffff0d));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // Shown only while the list itself has the keyboard focus. The rectangle is drawn in by 1
        // so that the pen of width 2 stays inside the row.
        if (option.state & QStyle::State_HasFocus && option.widget && option.widget->hasFocus()) {
            p->setPen(QPen(look::primary, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 4, 4);
        }
        const QColor mark = kind == storage::JoinKind::Join    ? look::accent
                            : kind == storage::JoinKind::Leave ? look::danger
                                                               : look::muted;
        const Icon icon = kind == storage::JoinKind::Join    ? Icon::PhoneIn
                          : kind == storage::JoinKind::Leave ? Icon::PhoneOff
                                                             : Icon::Hash;
        const double x = r.left() + 4;
        paint_icon(*p, icon, QRectF(x + 2, r.center().y() - 8, 16, 16), mark);

        const QFont time_font = look::font(11, 400);
        const QString time = index.data(time_role).toString();
        const int time_width = QFontMetrics(time_font).horizontalAdvance(time);
        p->setFont(time_font);
        p->setPen(look::muted);
        const QRect time_box(r.right() - 4 - time_width, r.top(), time_width, r.height());
        p->drawText(time_box, Qt::AlignVCenter | Qt::AlignRight, time);

        const QFont name_font = look::font(13, 600);
        // The mark has a column of 20, with its 16 pixels set in by 2 on each side, followed by a
        // gap of 8.
        const int name_left = int(x) + 20 + 8;
        // Without a time the name may run up to the right margin; otherwise it stops 8 pixels
        // before the time.
        const int name_right = time.isEmpty() ? r.right() - 4 : time_box.left() - 8;
        p->setFont(name_font);
        p->setPen(kind == storage::JoinKind::Channel ? look::muted : look::text);
        const QString name = QFontMetrics(name_font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                 name_right - name_left);
        p->drawText(QRect(name_left, r.top(), name_right - name_left, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        p->restore();
    }
};

}  // namespace

// actions is kept by reference, so it must outlive the tab, while settings_answered is moved in.
JoinHistoryTab::JoinHistoryTab(const SettingsActions& actions,
                               std::function<void(const storage::SettingsView&)> settings_answered, QWidget* parent)
    : QWidget(parent), actions_(actions), settings_answered_(std::move(settings_answered)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new QFrame(this);
    section->setProperty("kind", "section");
    outer->addWidget(section);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(10);
    auto* hint = new QLabel(section);
    hint->setProperty("kind", "hint");
    set_hint_text(hint, QStringLiteral("Display join/leave events in the voice chat, useful for moderation"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(12);
    enabled_ = new QCheckBox(QStringLiteral("Enable join/leave notifications"), section);
    clear_ = new QPushButton(QStringLiteral("Clear list"), section);
    clear_->setObjectName(QStringLiteral("clearList"));
    clear_->setAccessibleName(QStringLiteral("Clear list"));
    // 32 real pixels at a ratio of 2 make a 16-pixel icon that stays sharp on dense screens. The
    // ratio is set before painting, so the box below is in logical units.
    QPixmap trash(QSize(32, 32));
    trash.setDevicePixelRatio(2);
    trash.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter p(&trash);
        paint_icon(p, Icon::Trash, QRectF(0, 0, 16, 16), look::text);
    }
    clear_->setIcon(QIcon(trash));
    clear_->setIconSize(QSize(16, 16));
    toolbar->addWidget(enabled_, 1);
    toolbar->addWidget(clear_);
    column->addLayout(toolbar);

    error_ = new QLabel(section);
    error_->setProperty("kind", "error");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    list_ = new QListWidget(section);
    list_->setAccessibleName(QStringLiteral("Join history"));
    // The view doesn't take ownership of its delegate, so the list is also made its parent.
    list_->setItemDelegate(new EntryDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    column->addWidget(list_);
    empty_ = new QLabel(section);
    empty_->setProperty("kind", "empty");
    empty_->setWordWrap(true);
    column->addWidget(empty_);

    // clicked comes only from the user, not from setChecked, so updating the box from code can't
    // send another request.
    connect(enabled_, &QCheckBox::clicked, this, [this] {
        // The box shows what the settings say, and changes once they do.
        const bool on = settings_ && settings_->settings.join_history_enabled;
        // Qt has already flipped the box by now; this flips it back until set_settings() brings
        // the new state. If the request fails, the box is therefore already right.
        enabled_->setChecked(on);
        if (!settings_ || !actions_.set_join_history_enabled) return;
        actions_.set_join_history_enabled(!on, [this](std::expected<storage::SettingsView, QString> answer) {
            if (answer) settings_answered_(*answer);
            else qWarning("set_join_history_enabled failed");
        });
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // An error from an earlier attempt goes away as soon as a new one starts.
        error_->hide();
        if (!actions_.clear_join_history) return;
        actions_.clear_join_history([this](std::expected<storage::JoinHistory, QString> answer) {
            if (answer) {
                // Shows the list that the answer carries instead of assuming that it is empty.
                set_entries(*answer);
                return;
            }
            // The entries are still stored, and still shown.
            qWarning("clear_join_history failed");
            error_->setText(answer.error());
            error_->show();
        });
    });
    // Sets the empty text and the list's height before any settings or entries arrive.
    show_entries();
}

void JoinHistoryTab::set_settings(const std::optional<storage::SettingsView>& settings) {
    settings_ = settings;
    enabled_->setChecked(settings_ && settings_->settings.join_history_enabled);
    // The text shown for an empty list depends on the switch, so it has to be renewed too.
    show_entries();
}

void JoinHistoryTab::set_entries(const storage::JoinHistory& entries) {
    entries_ = entries;
    show_entries();
}

// A failed load shows an empty list, unlike a failed clear, which leaves the entries in place.
void JoinHistoryTab::load() {
    if (!actions_.get_join_history) return;
    actions_.get_join_history([this](std::expected<storage::JoinHistory, QString> answer) {
        if (!answer) qWarning("failed to load join history");
        set_entries(answer ? *answer : storage::JoinHistory{});
    });
}

void JoinHistoryTab::show_entries() {
    list_->clear();
    // Walks backwards, so the last stored entry becomes the top row.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // Passing the list to the constructor also appends the item to it.
        auto* item = new QListWidgetItem(QString::fromStdString(it->display_name), list_);
        const QString time = entry_time(it->timestamp);
        item->setData(kind_role, int(it->kind));
        item->setData(time_role, time);
        // Screen readers get the mark in words, since it is otherwise only painted. The pattern
        // matches texts with at least one character, so an empty time leaves no trailing comma.
        item->setData(Qt::AccessibleTextRole,
                      QStringList{entry_mark(it->kind), item->text(), time}.filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral(", ")));
        item->setToolTip(item->text());
    }
    const bool none = entries_.empty();
    list_->setVisible(!none);
    // Grows with the entries up to ten rows and scrolls beyond that: 3 entries give 3 * 35 + 6 =
    // 111 pixels, 12 give 356.
    list_->setFixedHeight(int(std::min<std::size_t>(entries_.size(), 10)) * row_height + 6);
    const bool enabled = settings_ && settings_->settings.join_history_enabled;
    empty_->setText(enabled ? QStringLiteral("No join or leave events yet. They'll show up here when people join or leave a voice channel.")
                            : QStringLiteral("Enable join/leave notifications to start logging events."));
    empty_->setVisible(none);
}

}  // namespace parlo::ui::views
