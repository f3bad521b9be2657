/*
 * Builds a captioned read-only line with a button that copies it. A click runs copy(), which reads
 * the clipboard back before it changes the button's text and accessible name, and then starts a
 * timer that puts both back. The text of the line edit is the only store of the value, so value()
 * and copy() always agree with what is shown.
 */
#include "ui/views/copy_field.hpp"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parlo::ui::views {

CopyField::CopyField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new QLabel(label, this);
    caption->setProperty("kind", "field");
    caption->setWordWrap(true);
    column->addWidget(caption);

    // Created without a parent: addLayout below hands it to the column.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    field_ = new QLineEdit(this);
    field_->setReadOnly(true);
    field_->setAccessibleName(label);
    caption->setBuddy(field_);
    button_ = new QPushButton(QStringLiteral("Copy"), this);
    button_->setAccessibleName(QStringLiteral("Copy"));
    button_->setAccessibleDescription(label);
    row->addWidget(field_, 1);
    row->addWidget(button_);
    column->addLayout(row);

    // One shot per start; a second click while it runs starts the wait again, so "Copied" stays
    // for the full time after the last click.
    copied_.setSingleShot(true);
    copied_.setInterval(copied_ms);
    connect(&copied_, &QTimer::timeout, button_, [this] {
        button_->setText(QStringLiteral("Copy"));
        button_->setAccessibleName(QStringLiteral("Copy"));
    });
    connect(button_, &QPushButton::clicked, this, [this] { copy(); });
}

// The button keeps the width of its longer text, so the field beside it
// never shifts (known only once the style sheet has given it its padding).
void CopyField::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    button_->ensurePolished();
    // The current text is put back after measuring, so a show that falls within the "Copied" time
    // doesn't cut the message short.
    const QString text = button_->text();
    button_->setText(QStringLiteral("Copied"));
    const int wide = button_->sizeHint().width();
    button_->setText(text);
    button_->setMinimumWidth(wide);
}

void CopyField::set_value(const QString& value) {
    field_->setText(value);
    // setText leaves the cursor at the end, which would scroll a long value to its tail; this
    // shows its beginning.
    field_->setCursorPosition(0);
}

QString CopyField::value() const { return field_->text(); }

void CopyField::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(value());
    if (clipboard->text() != value()) return;  // the clipboard did not take it: nothing to announce
    button_->setText(QStringLiteral("Copied"));
    button_->setAccessibleName(QStringLiteral("Copied"));
    copied_.start();
}

}  // namespace parlo::ui::views
