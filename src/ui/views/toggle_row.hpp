#pragma once
// A check box and its text beside it, which wraps as it needs (a check box's
// own text never does); a click on the text is a click on the box, which
// the text names.
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QLabel;

namespace parlo::ui::views {

class ToggleRow : public QWidget {
public:
    explicit ToggleRow(QWidget* parent);
    // A new row at the end of `into`: its box.
    static QCheckBox* add(QWidget* parent, QBoxLayout* into);
    // The text of the row that `box` was added with.
    static void set_text_of(QCheckBox* box, const QString& text);

    QCheckBox* box() const { return box_; }
    void set_text(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QCheckBox* box_;
    QLabel* text_;
};

}  // namespace parlo::ui::views
