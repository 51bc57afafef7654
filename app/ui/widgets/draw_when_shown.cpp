#include "ui/widgets/draw_when_shown.h"

#include <QEvent>
#include <QWidget>

namespace movani {

DrawWhenShown::DrawWhenShown(QWidget* page, std::function<void()> draw)
    : QObject(page), _page(page), _draw(std::move(draw)) {
    page->installEventFilter(this);
    _draw();
}

void DrawWhenShown::changed() {
    // Only a page hidden inside its window (by its stack) waits; one on its own, not shown yet,
    // draws as before.
    if (_page->parentWidget() != nullptr && !_page->isVisibleTo(_page->window())) {
        _stale = true;
        return;
    }
    _stale = false;
    _draw();
}

bool DrawWhenShown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _page && event->type() == QEvent::Show && _stale) {
        _stale = false;
        _draw();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace movani
