#pragma once
// A widget coming in: drawn from transparent to opaque while it grows from
// a corner (or slides down a little) over a short while, then drawn plainly
// again. Reduce motion leaves it out.
#include <QGraphicsEffect>
#include <QPointF>

class QWidget;

namespace parlo::ui::views {

class Entrance : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Motion {
        int duration_ms = 130;
        double scale_from = 1;  // grows from this size...
        QPointF origin;         // ...about this point of the widget
        double rise = 0;        // and comes down from this many pixels higher
    };
    // Plays once on `widget` and takes itself off at the end.
    static void play(QWidget* widget, Motion motion);

protected:
    void draw(QPainter* painter) override;

private:
    Entrance(Motion motion, QObject* parent) : QGraphicsEffect(parent), motion_(motion) {}
    Motion motion_;
    double progress_ = 0;
};

}  // namespace parlo::ui::views
