#include "ui/widgets/message_bar.h"

#include <algorithm>

#include <QEvent>

#include "ui/widgets/asker.h"

namespace movani {

MessageBar::MessageBar(QWidget* context, const QString& text, bool error)
    : QLabel(context->window()), _error(error) {
    setObjectName("messageBar");
    // Sentences may carry the back office's words.
    setTextFormat(Qt::PlainText);
    setText(text);
    setProperty("error", error);
    setWordWrap(true);
    setAttribute(Qt::WA_DeleteOnClose);
    // Read, never tapped: a tap on it reaches what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Floats above the content; follows the window's size.
    parentWidget()->installEventFilter(this);
    _timer.setSingleShot(true);
    _timer.setInterval(error ? kErrorMessageMs : kMessageMs);
    connect(&_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    _place();
    show();
    raise();
    _timer.start();
}

void MessageBar::dismiss() {
    _timer.stop();
    hide();
    deleteLater();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return false;
}

void MessageBar::_place() {
    const QWidget* window = parentWidget();
    const int margin = 16;
    QRect bar;
    const int width = std::min(window->width() - 2 * margin, 640);
    bar.setSize(QSize(width, std::max(48, heightForWidth(width))));
    bar.moveTopLeft(
        QPoint((window->width() - width) / 2, window->height() - bar.height() - margin));
    // What a cashier must reach at once (the pay button, the cart bar) stays in sight: the bar
    // keeps to its left when there is room, else rises above it.
    for (const QWidget* clear : window->findChildren<QWidget*>()) {
        if (!clear->property(kKeepClear).toBool() || !clear->isVisible()) continue;
        const QRect area(clear->mapTo(window, QPoint(0, 0)), clear->size());
        if (!bar.intersects(area)) continue;
        const int room = area.left() - 2 * margin;
        if (room >= 280) {
            const int narrower = std::min(room, 640);
            const int height = std::max(48, heightForWidth(narrower));
            bar = QRect(margin + (room - narrower) / 2, window->height() - height - margin,
                        narrower, height);
        } else {
            bar.moveBottom(area.top() - margin);
        }
    }
    setGeometry(bar);
}

} // namespace movani
