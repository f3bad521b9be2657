/*
 * Fades and scales a widget in through a graphics effect. play() installs the effect and runs an
 * animation from 0 to 1; each step stores the progress and asks for a repaint, and draw() turns
 * that progress into opacity, scale and offset.
 */
#include "ui/views/entrance.hpp"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace parlo::ui::views {

void Entrance::play(QWidget* widget, Motion motion) {
    auto* effect = new Entrance(motion, widget);
    widget->setGraphicsEffect(effect);  // the widget owns it from here
    auto* run = new QVariantAnimation(widget);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(motion.duration_ms);
    run->setEasingCurve(QEasingCurve::OutCubic);
    // The widget deletes its effect when another one replaces it, so the running animation must
    // notice that it has gone.
    QPointer<Entrance> alive(effect);
    connect(run, &QVariantAnimation::valueChanged, widget, [alive](const QVariant& v) {
        if (!alive) return;
        alive->progress_ = v.toDouble();
        alive->update();
    });
    connect(run, &QVariantAnimation::finished, widget, [widget, alive] {
        // Removes only this effect: a later play() may have put its own on the widget.
        if (alive && widget->graphicsEffect() == alive) widget->setGraphicsEffect(nullptr);
    });
    run->start(QAbstractAnimation::DeleteWhenStopped);
}

void Entrance::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    painter->setOpacity(painter->opacity() * progress_);
    // With scale_from 0.9, a progress of 0.5 gives 0.95.
    const double scale = motion_.scale_from + (1 - motion_.scale_from) * progress_;
    painter->translate(offset + motion_.origin);
    painter->scale(scale, scale);
    painter->translate(-motion_.origin + QPointF(0, -motion_.rise * (1 - progress_)));
    painter->drawPixmap(0, 0, pixmap);
    painter->restore();
}

}  // namespace parlo::ui::views
