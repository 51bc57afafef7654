/*
 * Paints the sale cards and turns a click or key into a request for that sale's menu. The list
 * takes a whole new set of cards through the model's `show`, and the delegate then reads each card
 * by row, first for its height in `sizeHint` and then to draw it in `paint`; the two must agree on
 * fonts, gaps and line count. One helper places the "More" mark for both `paint` and `moreRect`,
 * so the menu opens where the mark is drawn. Mouse and keyboard meet in `_want`, which emits
 * `menuWanted`.
 */
#include "ui/sales/sale_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "ui/theme.h"
#include "ui/widgets/icons.h"

namespace movani {
namespace {

constexpr int kGap = 8;       // between cards
constexpr int kMoreSide = 48; // the "More" mark's touch square
constexpr int kLeft = 16, kRight = 8, kTopBottom = 10;

QFont titleFont(const QFont& base, bool voided) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    font.setStrikeOut(voided);
    return font;
}

QFont totalFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Bold);
    return font;
}

// The gap is part of the row, taken off its bottom, so `sizeHint` has to add it back to the
// height.
QRect cardBox(const QRect& row) {
    return row.adjusted(0, 0, 0, -kGap);
}

// `QRect::right()` is the last pixel inside, hence the `+ 1`: for a card from 0 to 399 the mark
// starts at 399 - 8 - 48 + 1 = 344 and ends at 391, leaving 8 pixels clear.
QRect moreBox(const QRect& row) {
    const QRect card = cardBox(row);
    return {card.right() - kRight - kMoreSide + 1, card.center().y() - kMoreSide / 2, kMoreSide,
            kMoreSide};
}

class SaleCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast is unchecked: this delegate may only serve a view set directly on a
        // `SaleListModel`, with no proxy model between.
        const SaleCard& sale =
            static_cast<const SaleListModel*>(index.model())->cardAt(index.row());
        const ThemeColors& colours = coloursOf(option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(cardBox(option.rect)), 12, 12);
        painter->fillPath(path, option.state & QStyle::State_MouseOver
                                    ? colours.surfaceContainerHigh
                                    : colours.surfaceContainer);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(colours.primary, 2));
            painter->drawPath(path);
        }

        const QRect more = moreBox(option.rect);
        // Insets of 16 on each side leave a 16 by 16 icon in the middle of the 48 pixel square.
        iconFor(Icon::menu, colours.muted).paint(painter, more.adjusted(16, 16, -16, -16));

        const QString total = QString::fromStdString(formatKobo(sale.totalKobo));
        const QFont heavy = totalFont(option.font);
        // Measured in the bold font it is drawn with, as the box below is exactly this wide.
        const int totalWidth = QFontMetrics(heavy).horizontalAdvance(total);
        const QRect card = cardBox(option.rect);
        painter->setFont(heavy);
        painter->setPen(colours.onSurface);
        painter->drawText(
            QRect(more.left() - 8 - totalWidth, card.top(), totalWidth, card.height()),
            Qt::AlignRight | Qt::AlignVCenter, total);

        // Title and lines share what is left, each line cut with "…" rather than wrapped.
        const int textRight = more.left() - 16 - totalWidth;
        const QFont title = titleFont(option.font, sale.voided);
        const QFontMetrics titles(title), lines(option.font);
        int y = card.top() + kTopBottom;
        // With the card starting at 0, the mark at 344 and a total 80 wide, the text ends at 344 -
        // 16 - 80 = 248 and gets 248 - 16 = 232. On a very narrow card this would go below zero,
        // so it stops at 0.
        const int width = std::max(0, textRight - (card.left() + kLeft));
        painter->setFont(title);
        // Drawing at a point places the baseline there, so the ascent is added to the top of the
        // line.
        painter->drawText(QPoint(card.left() + kLeft, y + titles.ascent()),
                          titles.elidedText(sale.title, Qt::ElideRight, width));
        y += titles.height() + 2;
        painter->setFont(option.font);
        painter->setPen(colours.muted);
        for (const QString& line : sale.subtitle.split('\n')) {
            painter->drawText(QPoint(card.left() + kLeft, y + lines.ascent()),
                              lines.elidedText(line, Qt::ElideRight, width));
            y += lines.height();
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SaleCard& sale =
            static_cast<const SaleListModel*>(index.model())->cardAt(index.row());
        const int lineCount = static_cast<int>(sale.subtitle.count('\n')) + 1;
        const int text = QFontMetrics(titleFont(option.font, false)).height() + 2 +
                         lineCount * QFontMetrics(option.font).height();
        // Width 0 leaves it to the list to stretch the row across the viewport. With a title 20
        // high and two lines of 16, the text is 20 + 2 + 32 = 54 and the row 54 + 20 + 8 = 82;
        // shorter text still gets the mark's 48.
        return {0, std::max(text, kMoreSide) + 2 * kTopBottom + kGap};
    }
};

} // namespace

// The swap happens inside a model reset, so the view drops its old indexes, and references from an
// earlier `cardAt` end here.
void SaleListModel::show(std::vector<SaleCard> cards) {
    beginResetModel();
    _cards = std::move(cards);
    endResetModel();
}

// A flat list: a valid parent is itself a card, and cards have no children.
int SaleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_cards.size());
}

QVariant SaleListModel::data(const QModelIndex& index, int role) const {
    // Checked first because `cardAt` throws on a row outside the cards.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SaleCard& sale = cardAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return sale.title + "\n" + sale.subtitle + "\n" +
               QString::fromStdString(formatKobo(sale.totalKobo));
    case Qt::FontRole:
        return titleFont(QFont(), sale.voided);
    case kNumberRole:
        return sale.number;
    default:
        return {};
    }
}

SaleList::SaleList(QWidget* parent) : QListView(parent), _model(new SaleListModel(this)) {
    setObjectName("saleList");
    setModel(_model);
    setItemDelegate(new SaleCardDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tracking and the hover attribute let the card under the pointer redraw with the mouse-over
    // state that `paint` looks at.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setAccessibleName("Sales");
    // Keys are read below rather than through `activated`, which some styles also send on a click.
    connect(this, &QListView::clicked, this, &SaleList::_want);
}

QRect SaleList::moreRect(int row) const {
    return moreBox(visualRect(_model->index(row)));
}

void SaleList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Taken only when a card is current; otherwise these keys, like the arrows, go to the list
    // view's own handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Menu) &&
        currentIndex().isValid()) {
        _want(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void SaleList::_want(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The whole card is clickable, but the menu opens at the mark's lower left corner wherever the
    // click fell.
    const QRect more = moreRect(index.row());
    emit menuWanted(index.row(), viewport()->mapToGlobal(more.bottomLeft()));
}

} // namespace movani
