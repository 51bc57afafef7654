// The "Sales" destination: today's sales at this branch, newest first, with reprint, invoice,
// a later payment and the void behind each card's "More" menu.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "ui/sales/sales_model.h"
#include "ui/screen_services.h"

namespace movani {

class ScreenPage;

class SalesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SalesScreen(ScreenServices services, QWidget* parent = nullptr);

private:
    void _render();
    QWidget* _card(const SaleCard& sale, QWidget* parent);
    QCoro::Task<> _act(SaleCard sale, SaleAction action);

    ScreenServices _s;
    ScreenPage* _page;
};

} // namespace movani
