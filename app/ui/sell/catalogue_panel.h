// The catalogue: a search field that a scanner types into, category chips, and a grid of product
// tiles drawn only as they come into view, so a book of thousands of products stays quick.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include "data/price_book.h"
#include "data/roster_pack.h"
#include "state/holders.h"
#include "ui/sell/catalogue_model.h"
#include "ui/sell/product_search.h"

class QLineEdit;
class QHBoxLayout;
class QStackedWidget;
class QScrollArea;
class QButtonGroup;

namespace movani {

// The chip chosen on the catalogue, kept while the program runs (none: "All").
using SelectedCategory = Holder<std::optional<std::string>>;
extern const HolderKey<SelectedCategory> selectedCategoryHolder;

// The products of the grid, with their tile texts worked out when first drawn.
class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { tileRole = Qt::UserRole + 1 };
    explicit ProductGridModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // `at` is the business wall-clock time the tiles are worked out for.
    void show(std::shared_ptr<const PriceBook> book, std::vector<const Product*> products,
              CivilTime at);
    const Product* productAt(int row) const;
    const TileView& tileAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const PriceBook> _book;
    std::vector<const Product*> _products;
    mutable std::vector<std::optional<TileView>> _tiles;
    CivilTime _at;
};

// The grid: tiles at most 180 pixels wide filling the row.
class ProductGrid : public QListView {
    Q_OBJECT
public:
    explicit ProductGrid(QWidget* parent = nullptr);
    static constexpr int kMaxTileWidth = 180;
    static constexpr int kTileHeight = 112;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fitTiles();
};

class CataloguePanel : public QWidget {
    Q_OBJECT
public:
    // Products are sold or not by the wall clock of the pack's time zone.
    CataloguePanel(HolderRegistry& registry, const RosterPack& pack, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _search; }
    ProductGridModel* gridModel() const { return _model; }
    const ProductSearch& search() const { return _searcher; }
    // Puts the focus back in the search field.
    void focusSearch();
    // Selects the whole search text, so the next scan or keystroke replaces it.
    void selectSearch();

signals:
    // A tile that is on sale was chosen.
    void picked(const movani::Product* product);
    // Enter in the search field, with its text.
    void submitted(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _buildChips();
    void _redraw();
    void _activate(const QModelIndex& index);

    SelectedCategory& _category;
    std::shared_ptr<const PriceBook> _book;
    std::optional<std::string> _zone;
    ProductSearch _searcher;
    QLineEdit* _search;
    QWidget* _chipRow;
    QHBoxLayout* _chipLayout;
    QStackedWidget* _body;
    ProductGrid* _grid;
    ProductGridModel* _model;
    bool _focusedOnce = false;
};

} // namespace movani
