/*
 * Lays a still picture over a window, lowers its opacity from 1 to 0 and then deletes the overlay.
 * The effect and the animation are children of the overlay, so they go with it however it ends.
 */
#include "ui/theme_fade.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace movani {

ThemeFade::ThemeFade(QWidget* window, QPixmap before)
    : QWidget(window), _before(std::move(before)) {
    setObjectName("themeFade");
    // Taps and clicks during the fade reach the screen below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
}

ThemeFade* ThemeFade::start(QWidget* window, QPixmap before) {
    // Deleted at once rather than later, so two covers never lie on one another. Direct children
    // only: a fade inside a nested widget is left running.
    for (ThemeFade* running : window->findChildren<ThemeFade*>(Qt::FindDirectChildrenOnly))
        delete running;
    auto* fade = new ThemeFade(window, std::move(before));
    auto* opacity = new QGraphicsOpacityEffect(fade);
    opacity->setOpacity(1.0);
    fade->setGraphicsEffect(opacity);
    auto* animation = new QPropertyAnimation(opacity, "opacity", fade);
    animation->setDuration(kThemeFadeMilliseconds);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, fade, &QObject::deleteLater);
    fade->show();
    fade->raise();
    animation->start();
    return fade;
}

void ThemeFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, _before);
}

} // namespace movani
