// Today's sales as one list view over a model. A busy day holds thousands of sales: a view draws
// only the cards in sight, where a widget per card would build every one of them on each change.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QListView>

#include "ui/sales/sales_model.h"

namespace movani {

class SaleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The sale's number, for finding a card.
    static constexpr int kNumberRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;
    void show(std::vector<SaleCard> cards);
    const SaleCard& cardAt(int row) const { return _cards.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SaleCard> _cards;
};

// Each card: number, the time/counter/payments lines, the total and a "More" mark. A click on a
// card, or Enter, Space or the menu key on the current one, asks for that sale's menu.
class SaleList : public QListView {
    Q_OBJECT
public:
    explicit SaleList(QWidget* parent = nullptr);
    SaleListModel* cards() const { return _model; }
    // Where `row`'s "More" mark is drawn, in the viewport's coordinates.
    QRect moreRect(int row) const;

signals:
    // `at`: where the menu opens, in global coordinates.
    void menuWanted(int row, QPoint at);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _want(const QModelIndex& index);

    SaleListModel* _model;
};

} // namespace movani
