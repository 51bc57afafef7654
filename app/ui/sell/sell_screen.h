// Where a cashier rings up a sale: the catalogue and the cart side by side on a wide window, the
// catalogue over a cart bar on a narrow one; scanner-first, with the focus always back in search.
#pragma once

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "data/price_book.h"
#include "data/roster_pack.h"
#include "ui/screen_services.h"

class QStackedLayout;
class QHBoxLayout;
class QFrame;

namespace movani {

class CartBar;
class CartController;
class CartPanel;
class CataloguePanel;
class StationController;

class SellScreen : public QWidget {
    Q_OBJECT
public:
    explicit SellScreen(ScreenServices context, QWidget* parent = nullptr);
    ~SellScreen() override;

    // Below this width the cart stands in a bar under the catalogue.
    static constexpr int kWideFrom = 900;
    static constexpr int kCartWidth = 400;

    // The catalogue while selling; null while the note or the opening card is shown.
    CataloguePanel* catalogue() const { return _catalogue; }

    // Adds the product at once, or through the item dialog when it needs a choice.
    // `quantity` comes from a count typed before the scan ("6*").
    QCoro::Task<> pick(std::shared_ptr<const Product> product,
                       std::shared_ptr<const Variant> variant = nullptr, std::int64_t quantity = 1);
    // Enter in the search field: a code, or a search with exactly one match; "6*" before either
    // adds six.
    QCoro::Task<> submitSearch(QString text);
    // One more (+1) or one fewer (−1) of the line added last.
    void _adjustLast(int delta);
    // Opens the pay dialog; a completed sale clears the cart and is reported.
    QCoro::Task<> pay();
    // The narrow layout's cart, in a sheet over the lower part of the screen.
    void openCartSheet();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _rebuild();
    void _layOut();
    void _closeSheet();
    void _focusSearch();
    void _say(const std::string& text, bool error);
    // A tile chosen: with a count typed ahead in the search field, that many.
    void _pickTile(const Product* product);

    ScreenServices _context;
    HolderRegistry& _registry;
    StationPort& _station;
    CartController& _cart;
    QWidget* _content = nullptr;
    CataloguePanel* _catalogue = nullptr;
    CartPanel* _cartPanel = nullptr;
    QFrame* _divider = nullptr;
    CartBar* _cartBar = nullptr;
    QPointer<QWidget> _sheet;
    bool _paying = false;
};

} // namespace movani
