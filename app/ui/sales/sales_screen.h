// The "Sales" destination: today's sales at this branch, newest first, with reprint, invoice,
// a later payment and the void behind each card's "More" menu.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "ui/sales/sales_model.h"
#include "ui/screen_services.h"

class QStackedWidget;

namespace movani {

class SaleList;
class ScreenPage;

class SalesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesScreen(ScreenServices services, QWidget* parent = nullptr);

private:
    void _render();
    void _openMenu(int row, QPoint at);
    QCoro::Task<> _act(SaleCard sale, SaleAction action);

    ScreenServices _s;
    QStackedWidget* _stack;
    // Notes (no pack, reading, an error, no sales) in place of the list.
    ScreenPage* _page;
    SaleList* _list;
};

} // namespace movani
