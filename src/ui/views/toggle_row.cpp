#include "ui/views/toggle_row.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

namespace parlo::ui::views {

ToggleRow::ToggleRow(QWidget* parent) : QWidget(parent), box_(new QCheckBox(this)), text_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    text_->setWordWrap(true);
    text_->setBuddy(box_);
    text_->installEventFilter(this);
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
}

QCheckBox* ToggleRow::add(QWidget* parent, QBoxLayout* into) {
    auto* row = new ToggleRow(parent);
    into->addWidget(row);
    return row->box();
}

void ToggleRow::set_text_of(QCheckBox* box, const QString& text) {
    static_cast<ToggleRow*>(box->parentWidget())->set_text(text);
}

void ToggleRow::set_text(const QString& text) {
    text_->setText(text);
    box_->setAccessibleName(text);
}

bool ToggleRow::eventFilter(QObject* watched, QEvent* e) {
    if (watched == text_ && e->type() == QEvent::MouseButtonRelease && box_->isEnabled()) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && text_->rect().contains(me->position().toPoint())) {
            box_->setFocus(Qt::MouseFocusReason);
            box_->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace parlo::ui::views
