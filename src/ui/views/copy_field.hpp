#pragma once
// A value to paste elsewhere: its label, the value read-only, and a Copy
// button that says "Copied" for a moment once the value is on the clipboard.
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace parlo::ui::views {

class CopyField : public QWidget {
public:
    static constexpr int copied_ms = 1500;

    CopyField(const QString& label, QWidget* parent = nullptr);
    void set_value(const QString& value);
    QString value() const;
    QPushButton* button() const { return button_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void copy();

    QLineEdit* field_;
    QPushButton* button_;
    QTimer copied_;
};

}  // namespace parlo::ui::views
