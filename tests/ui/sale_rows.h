// Finding a sale on the sales list and opening its menu the way a finger does: a click on the
// card's "More" mark.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "ui/sales/sale_list.h"

namespace movani::test {

// The list under `root` holding sale `number`, and its row there; {null, -1} when none does.
inline std::pair<SaleList*, int> saleRow(QWidget* root, const QString& number) {
    for (SaleList* list : root->findChildren<SaleList*>()) {
        if (!list->isVisible()) continue;
        const SaleListModel* cards = list->cards();
        for (int row = 0; row < cards->rowCount(); ++row)
            if (cards->cardAt(row).number == number) return {list, row};
    }
    return {nullptr, -1};
}

inline const SaleCard* saleCard(QWidget* root, const QString& number) {
    const auto [list, row] = saleRow(root, number);
    return list ? &list->cards()->cardAt(row) : nullptr;
}

inline int saleCount(QWidget* root) {
    int count = 0;
    for (SaleList* list : root->findChildren<SaleList*>())
        if (list->isVisible()) count += list->cards()->rowCount();
    return count;
}

// Clicks the sale's "More" mark (scrolled into view first) and gives the menu that opened.
inline QMenu* openSaleMenu(QWidget* root, const QString& number) {
    const auto [list, row] = saleRow(root, number);
    if (list == nullptr) return nullptr;
    list->scrollTo(list->cards()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->moreRect(row).center());
    for (QMenu* menu : root->window()->findChildren<QMenu*>("saleMenu"))
        if (menu->isVisible()) return menu;
    return nullptr;
}

inline QStringList saleMenuLabels(QWidget* root, const QString& number) {
    QStringList labels;
    QMenu* menu = openSaleMenu(root, number);
    if (menu == nullptr) return {"(no menu)"};
    for (QAction* action : menu->actions())
        labels << action->text();
    menu->close();
    return labels;
}

// Picks `label` from the sale's menu with a click, as staff do; false when it is not there.
inline bool pickForSale(QWidget* root, const QString& number, const QString& label) {
    QMenu* menu = openSaleMenu(root, number);
    if (menu == nullptr) return false;
    for (QAction* action : menu->actions())
        if (action->text() == label) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    menu->close();
    return false;
}

} // namespace movani::test
