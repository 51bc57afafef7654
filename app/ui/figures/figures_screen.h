// The "Today" destination: the branch's figures for the business day as this computer knows them.
#pragma once

#include <QWidget>

#include "ui/screen_services.h"

namespace movani {

class ScreenPage;

class FiguresScreen : public QWidget {
    Q_OBJECT
public:
    explicit FiguresScreen(ScreenServices services, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _render();
    int _perRow() const;

    ScreenServices _s;
    ScreenPage* _page;
    int _shownPerRow = 0;
};

} // namespace movani
