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
    const int width = std::min(window->width() - 2 * margin, 640);
    const int height = std::max(48, heightForWidth(width));
    setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
}

} // namespace movani
