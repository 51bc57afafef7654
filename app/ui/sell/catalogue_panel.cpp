/*
 * Shows the products as a grid of painted tiles, with a search field and category chips above. The
 * search text and the selected category together decide the list: a change in either leads to
 * _redraw, which asks the catalogue functions for products and hands them to ProductGridModel. The
 * model works out tile texts on demand, and TileDelegate paints them without creating a widget per
 * product. The panel does not touch the cart; it emits picked for a tapped tile and submitted for
 * Enter in the field, leaving the rest to its owner.
 */
#include "ui/sell/catalogue_panel.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/sell/scan_quantity.h"
#include "ui/sell/sell_style.h"
#include "ui/widgets/clear_layout.h"
#include "ui/widgets/empty_note.h"

namespace movani {

// The choice lives in the registry instead of the panel. It begins as nullopt, which stands for
// the "All" chip.
const HolderKey<SelectedCategory> selectedCategoryHolder{
    [](HolderRegistry&) { return std::make_unique<SelectedCategory>(std::nullopt); }};

// Replaces the whole content at once. The tile texts start out empty and are filled by tileAt, so
// a long list costs little until it is seen. One time serves the whole list, so tiles painted at
// different moments agree on what is on sale.
void ProductGridModel::show(std::shared_ptr<const PriceBook> book,
                            std::vector<const Product*> products, CivilTime at) {
    // The reset tells the view to drop its old indexes; the members may change only between the
    // begin and end calls.
    beginResetModel();
    _book = std::move(book);
    _products = std::move(products);
    _tiles.assign(_products.size(), std::nullopt);
    _at = at;
    endResetModel();
}

// Gives null for a row outside the list, unlike tileAt.
const Product* ProductGridModel::productAt(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < _products.size()
               ? _products[static_cast<std::size_t>(row)]
               : nullptr;
}

// Works out a tile on first use and keeps it until the next show. The row must be in range, as it
// is not checked here, and the returned reference must not be kept past the next show.
const TileView& ProductGridModel::tileAt(int row) const {
    auto& tile = _tiles[static_cast<std::size_t>(row)];
    if (!tile) tile = tileView(*_book, *_products[static_cast<std::size_t>(row)], _at);
    return *tile;
}

int ProductGridModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a tile, and tiles have no children.
    return parent.isValid() ? 0 : static_cast<int>(_products.size());
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TileView& tile = tileAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the same name and price as the painted tile.
    case Qt::AccessibleTextRole:
        return QString::fromStdString(tile.name + "\n" + tile.price);
    case Qt::ToolTipRole:
        return QString::fromStdString(tile.name);
    default:
        return {};
    }
}

namespace {

// Draws one tile: the name on up to three lines, the price line under it, dimmed when the product
// is not on sale now, and a small stacked mark for products sold in sizes or packs.
class TileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in layers: background, focus ring, name, price, then the mark for variants. The price
    // is measured before the name is drawn, because its height decides how many lines the name may
    // take.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast holds only while the view uses ProductGridModel directly; a proxy model in
        // between would make it invalid.
        const auto* model = static_cast<const ProductGridModel*>(index.model());
        const TileView& tile = model->tileAt(index.row());
        const ThemeColors& colours = coloursOf(option.widget);
        // The view uses one painter for many tiles, so the opacity, pen, brush and font changed
        // here have to be put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Four pixels off each side leave a gap of eight between neighbouring tiles.
        const QRectF box = QRectF(option.rect).adjusted(4, 4, -4, -4);
        QColor fill = colours.surfaceContainer;
        if (option.state & QStyle::State_MouseOver && tile.onSale)
            fill = colours.surfaceContainerHigh;
        painter->setOpacity(tile.onSale ? 1.0 : 0.45);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        painter->fillPath(path, fill);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(colours.primary, 2));
            painter->drawPath(path);
        }
        const QRectF text = box.adjusted(10, 8, -10, -8);
        // The price line wraps rather than being cut ("Not on sale now" on a narrow tile); the
        // name gets the lines left above it.
        QFont priceFont = option.font;
        priceFont.setBold(tile.onSale);
        const QFontMetricsF prices(priceFont);
        const QString price = QString::fromStdString(tile.price);
        constexpr int kPriceFlags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
        // Keeps 20 pixels on the right free for the mark, so the price wraps before it reaches the
        // squares.
        const QRectF priceBox = text.adjusted(0, 0, tile.hasVariants ? -20 : 0, 0);
        const qreal priceHeight = prices.boundingRect(priceBox, kPriceFlags, price).height();
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::DemiBold);
        painter->setFont(nameFont);
        painter->setPen(colours.onSurface);
        const QFontMetricsF names(nameFont);
        const QString name = QString::fromStdString(tile.name);
        // Three lines of the name at most; the last is cut with an ellipsis.
        QTextLayout layout(name, nameFont);
        layout.beginLayout();
        qreal y = text.top();
        // Whole lines that fit above the price, between one and three. With a text height of 90
        // and a line spacing of 20, a price 20 high leaves 70, so three lines; a price wrapped to
        // 40 leaves 50, so two.
        const int nameLines =
            std::clamp(static_cast<int>((text.height() - priceHeight) / names.lineSpacing()), 1, 3);
        for (int line = 0; line < nameLines; ++line) {
            QTextLine row = layout.createLine();
            // The name has run out before its lines did.
            if (!row.isValid()) break;
            row.setLineWidth(text.width());
            // True only when this is the last permitted line and some of the name would remain
            // after it. The rest of the name, from this line's start, is then passed to
            // elidedText, which adds the ellipsis.
            const bool last =
                line == nameLines - 1 && row.textStart() + row.textLength() < name.size();
            const QString part =
                last ? names.elidedText(name.mid(row.textStart()), Qt::ElideRight, text.width())
                     : name.mid(row.textStart(), row.textLength());
            // Drawing text at a point places its baseline there, so the ascent is added to the top
            // of the line. Trimming removes the space left where the name was wrapped.
            painter->drawText(QPointF(text.left(), y + names.ascent()), part.trimmed());
            y += names.lineSpacing();
        }
        layout.endLayout();
        painter->setFont(priceFont);
        painter->setPen(tile.onSale ? colours.primary : colours.muted);
        painter->drawText(priceBox, kPriceFlags, price);
        if (tile.hasVariants) {
            // Two offset squares: sold in sizes or packs.
            painter->setPen(QPen(colours.muted, 1.5));
            painter->setBrush(Qt::NoBrush);
            // The squares are 10 wide and 3 apart, so the pair ends one pixel inside the text
            // area.
            const QPointF corner(text.right() - 14, text.bottom() - 14);
            painter->drawRoundedRect(QRectF(corner + QPointF(3, -3), QSizeF(10, 10)), 2, 2);
            // The front square is filled with the tile's colour to cover the corner of the one
            // behind it.
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(corner, QSizeF(10, 10)), 2, 2);
        }
        painter->restore();
    }

    // The same for all products, in line with the uniform item sizes set on the grid. The width
    // here is the upper limit; _fitTiles sets the cell actually used.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {ProductGrid::kMaxTileWidth, ProductGrid::kTileHeight};
    }
};

} // namespace

// Set up for long lists: equal sizes spare the view from measuring each item, and batches of 200
// let it lay out a large catalogue in steps. Selection is off because a tap acts at once and
// leaves nothing selected.
ProductGrid::ProductGrid(QWidget* parent) : QListView(parent) {
    setObjectName("productGrid");
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Mouse tracking and the hover attribute let a tile light up under the pointer without a
    // button being held.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new TileDelegate(this));
    viewport()->setAttribute(Qt::WA_Hover);
}

void ProductGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    _fitTiles();
}

// Fills the width with equal tiles no wider than the maximum. The column count is rounded up, so
// tiles shrink instead of leaving a gap: if the maximum were 160, a width of 500 would give (500 +
// 159) / 160 = 4 columns of 125.
void ProductGrid::_fitTiles() {
    const int width = viewport()->width();
    // Before the first layout the view may have no width, and there is nothing to fit yet.
    if (width <= 0) return;
    const int columns = std::max(1, (width + kMaxTileWidth - 1) / kMaxTileWidth);
    const int tile = std::min(kMaxTileWidth, width / columns);
    // Setting the grid size makes the view lay itself out again, so it is skipped when the width
    // is unchanged.
    if (gridSize().width() != tile) setGridSize(QSize(tile, kTileHeight));
}

// The parts are built first and connected afterwards; the chips and the grid are then filled once
// by hand, as the signals report later changes only.
CataloguePanel::CataloguePanel(HolderRegistry& registry, const RosterPack& pack, QWidget* parent)
    : QWidget(parent), _category(registry.use(selectedCategoryHolder)), _book(pack.priceBook()),
      _zone(pack.timezone()), _searcher(pack.priceBook()) {
    setObjectName("cataloguePanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    _search = new QLineEdit(this);
    _search->setObjectName("searchField");
    _search->setPlaceholderText("Search or scan a barcode (F2)");
    _search->setClearButtonEnabled(true);
    // Long enough for any barcode or name; a runaway paste is cut here.
    _search->setMaxLength(200);
    _search->setMinimumHeight(48);
    // The clear button is a child action of the line edit that exists once it has been enabled, so
    // this has to come after setClearButtonEnabled.
    for (QAction* action : _search->findChildren<QAction*>())
        action->setToolTip("Clear");
    column->addWidget(_search);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setObjectName("categoryChips");
    chipScroll->setFrameShape(QFrame::NoFrame);
    // The row keeps the width its chips ask for, so more chips than fit scroll sideways: a
    // resizable row would squeeze every chip to the style's minimum width and cut its label.
    chipScroll->setWidgetResizable(false);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the chips and, when they scroll, the bar under them.
    chipScroll->setFixedHeight(52 + chipScroll->horizontalScrollBar()->sizeHint().height());
    _chipRow = new QWidget(chipScroll);
    _chipLayout = new QHBoxLayout(_chipRow);
    _chipLayout->setContentsMargins(0, 0, 0, 0);
    _chipLayout->setSpacing(8);
    chipScroll->setWidget(_chipRow);
    column->addWidget(chipScroll);

    _body = new QStackedWidget(this);
    _grid = new ProductGrid(_body);
    _model = new ProductGridModel(_grid);
    _grid->setModel(_model);
    // The order of the two pages matters: _redraw shows page 0 for the grid and page 1 for the
    // note.
    _body->addWidget(_grid);
    _body->addWidget(new EmptyNote("No items here.", Icon::empty, _body));
    column->addWidget(_body, 1);

    connect(_search, &QLineEdit::textChanged, this, [this] { _redraw(); });
    // The text is sent as typed, with a leading quantity still in it. The owner handles it before
    // the focus returns to the field.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        emit submitted(_search->text());
        focusSearch();
    });
    connect(_grid, &QListView::clicked, this, &CataloguePanel::_activate);
    connect(_grid, &QListView::activated, this, &CataloguePanel::_activate);
    // A new category changes both which chip is marked and which products are listed, so both are
    // rebuilt.
    _category.watch(this, [this](const std::optional<std::string>&) {
        _buildChips();
        _redraw();
    });
    _buildChips();
    _redraw();
}

void CataloguePanel::focusSearch() {
    // After a dialog the window may not be active yet; the scanner types into this field.
    if (!window()->isActiveWindow()) window()->activateWindow();
    _search->setFocus(Qt::OtherFocusReason);
}

// With the old text selected, the next scan or typed word replaces it instead of adding to it.
void CataloguePanel::selectSearch() {
    focusSearch();
    _search->selectAll();
}

// Takes the focus on the first showing only; later showings leave it where it is.
void CataloguePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_focusedOnce) return;
    _focusedOnce = true;
    focusSearch();
}

// Rebuilds the row from the book's used categories, with "All" marked when none is selected.
// Adding a chip and marking the chosen one happen together, so there is no separate step to keep
// in line.
void CataloguePanel::_buildChips() {
    clearLayout(_chipLayout);
    const std::optional<std::string>& selected = _category.read();
    auto addChip = [this](const QString& label, const QString& name, bool checked,
                          std::optional<std::string> id) {
        auto* chip = makeButton(
            buttonText(label), name,
            {.kind = checked ? "tonal" : "outlined", .minimum = QSize(0, 48), .checkable = true},
            _chipRow);
        chip->setChecked(checked);
        // Applies the style now, so that the size measured by adjustSize below already includes
        // its fonts and padding.
        chip->ensurePolished();
        connect(chip, &QPushButton::clicked, this, [this, id = std::move(id)] {
            _category.set(id);
            focusSearch();
        });
        _chipLayout->addWidget(chip);
    };
    addChip("All", "chipAll", !selected.has_value(), std::nullopt);
    for (const Category* category : categoryChips(*_book)) {
        addChip(QString::fromStdString(category->name),
                QString::fromStdString("chip:" + category->id), selected == category->id,
                category->id);
    }
    _chipLayout->addStretch(1);
    // The scroll area does not resize this row, so it has to take its new width itself after the
    // chips change.
    _chipRow->adjustSize();
}

void CataloguePanel::_redraw() {
    // Worked out when the grid is drawn, so a tile turns "Not on sale now" on the next redraw.
    // "6*" ahead of the words counts the next item; the grid shows what the words find.
    const ScanQuantity typed = splitScanQuantity(_search->text().toStdString());
    // The book goes along with the products so that the model can work out prices and sale times
    // from it when a tile is needed.
    _model->show(_book, catalogueProducts(_searcher, typed.rest, _category.read()),
                 businessTime(_zone));
    _body->setCurrentIndex(_model->rowCount() == 0 ? 1 : 0);
}

// A tile that is not on sale now ignores the tap, matching its dimmed look. The product is passed
// on as a plain pointer from the model's current list.
void CataloguePanel::_activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (!_model->tileAt(index.row()).onSale) return;
    emit picked(_model->productAt(index.row()));
}

} // namespace movani
