#pragma once
// The settings window's look: one style sheet over the shared colours, and
// the style that draws its check boxes, radio buttons and focus rings.
#include <QProxyStyle>
#include <QString>

namespace parlo::ui::views {

QString settings_style_sheet();

class SettingsStyle : public QProxyStyle {
public:
    SettingsStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

}  // namespace parlo::ui::views
