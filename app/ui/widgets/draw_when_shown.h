// Draws a page's content at once, then again on a change only while the page is shown: a page
// its stack has hidden is only marked stale, and drawn once when it is shown again. Hidden pages
// cost nothing per sale.
#pragma once

#include <functional>

#include <QObject>

class QWidget;

namespace movani {

class DrawWhenShown : public QObject {
public:
    // `draw` fills `page`, which owns this.
    DrawWhenShown(QWidget* page, std::function<void()> draw);

    // Something the page shows changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _page;
    std::function<void()> _draw;
    bool _stale = false;
};

} // namespace movani
