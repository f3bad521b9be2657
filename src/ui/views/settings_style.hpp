#pragma once
// The settings window's look: one style sheet over the shared colours, and
// the style that draws its check boxes, radio buttons and focus rings.
#include <QProxyStyle>
#include <QString>

class QLabel;

namespace parlo::ui::views {

QString settings_style_sheet();

// A hint's text, set with the roomier line spacing hints have; its plain
// text is the label's accessible name.
void set_hint_text(QLabel* hint, const QString& text);

class SettingsStyle : public QProxyStyle {
public:
    SettingsStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

}  // namespace parlo::ui::views
