// The sell screen driven as a cashier would: keys into the search field (a scanner types a code
// and Enter), taps on tiles and buttons, the dialogs answered on screen; the cart, the recorded
// sale and the printed receipt checked.
#include "ui/sell/sell_screen.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "printing/print_fixture.h"
#include "printing/system_print_service.h"
#include "support/virtual_printer.h"
#include "ui/sell/cart_panel.h"
#include "ui/sell/catalogue_panel.h"
#include "ui/sell/item_dialog.h"
#include "ui/sell/line_dialog.h"
#include "ui/sell/pay_dialog.h"
#include "ui/sell/sell_fixture.h"
#include "ui/test_window.h"
#include "ui/theme.h"

namespace movani {
namespace {

using test::openDialog;
using test::turnUntil;

// The kitchen's pack with water sold in two sizes, each with its own barcode, and no options.
Json waterPack() {
    Json body = test::packBody();
    // The row is read by position. The product's own barcode is empty, so a scan has to match one
    // of the two sizes, while the code WAT names the product without a size. Slot 7, the lowest
    // price, is null. Prices are in kobo: 20000 is ₦200.00 and 30000 is ₦300.00.
    body["price_book"]["products"].push_back(Json::parse(R"(
        ["p-water", "Table water", "c-drinks", "single", "WAT", "", 20000, null, null, null, true,
         null, [["v-water-small", "50cl", "WAT-S", "6150000000101", 20000, null, "btl"],
                ["v-water-big", "75cl", "WAT-B", "6150000000102", 30000, null, "btl"]], []])"));
    return body;
}

// Each test gets a fresh counter and drives one screen over it. The usual order is to set the
// station with counter.selling(), build the screen with show(), act through type() or clicks, then
// compare the cart, the widgets or the recorded entries. The two first steps may be swapped,
// because a shown screen follows later station changes.
class SellScreenTest : public testing::Test {
protected:
    // Builds a new window and screen on each call, so a test may call it again to start over with
    // the same cart and station. The old window is destroyed together with its screen, and widget
    // pointers taken from it must not be used afterwards.
    void show(QSize size = QSize(1280, 720)) {
        window = std::make_unique<test::TestWindow>(size);
        // The window is the Qt parent and owns the screen; the raw member is just a way to reach
        // it and is valid as long as that window lives.
        screen = new SellScreen(counter.context(), window.get());
        // No layout places the screen in the window, so its size is set by hand here and again
        // wherever a test resizes the window.
        screen->setGeometry(window->rect());
        screen->show();
        QApplication::processEvents();
    }
    // Needs show() first, since the screen pointer is null until then.
    QLineEdit* search() const { return screen->catalogue()->searchField(); }
    // Takes the focus itself, so it works wherever the focus was. Text goes in at the cursor: with
    // `enter` false it stays in the field, and a second call adds to it. By the time it returns, a
    // dialog opened by Enter can be found with openDialog().
    void type(const QString& text, bool enter = true) {
        search()->setFocus();
        QTest::keyClicks(search(), text);
        if (enter) QTest::keyClick(search(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // Searches the whole window by object name and gives null when there is no such widget of type
    // W. Tests use that null to tell a part that was not built from one that is merely hidden.
    // Where several cart lines hold a widget of the same name, one of them is returned.
    template <class W = QWidget> W* find(const QString& name) const {
        return window->findChild<W*>(name);
    }
    // Reads the cart and not the widgets, one text for each line in cart order. Two equal items
    // that merged show as one entry with a larger count, for example "Chapman x2".
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const CartLine& line : counter.cart.read().lines())
            out.push_back(line.title() + " x" + std::to_string(line.quantity));
        return out;
    }

    // Declared before the window so that it is destroyed after it: the screen holds the cart,
    // station and services of this counter and must go first.
    test::SellCounter counter;
    std::unique_ptr<test::TestWindow> window;
    SellScreen* screen = nullptr;
};

TEST_F(SellScreenTest, ShowsTheNoteWithoutAPackAndTheOpeningCardWithoutAShift) {
    // Shown before any station state is set, so the screen starts without a pack. The later
    // selling() calls change this same screen, with no second show().
    show();
    EXPECT_EQ(find<QLabel>("emptyNoteText")->text(),
              "The price list is not on this counter yet. Connect to the internet to download "
              "it.");
    counter.selling(test::packBody(), "u-chi", false);
    // This person may not open a shift: the card is there, but with a sentence in place of the
    // float field.
    EXPECT_NE(find("openShiftFirst"), nullptr);
    EXPECT_EQ(find("openingFloat"), nullptr);
    EXPECT_EQ(find<QLabel>("openShiftNotAllowed")->text(),
              "Ask someone who may open shifts to open one on this counter.");

    counter.selling(test::packBody(), "u-ada", false);
    auto* field = find<QLineEdit>("openingFloat");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "0");
    // The field starts with "0"; without selecting it first, the typed figure would join that
    // digit instead of replacing it.
    field->selectAll();
    // Letters and the minus sign are dropped as they are typed, while the comma and the point
    // stay.
    QTest::keyClicks(field, "abc-5,000.5");
    EXPECT_EQ(field->text(), "5,000.5");
    QTest::keyClick(field, Qt::Key_Return);
    // The selling layout replaces the card once the shift is open, which needs turns of the event
    // loop after Enter.
    ASSERT_TRUE(turnUntil([&] { return find("sellingLayout") != nullptr; }));
    const auto entries = counter.entries();
    ASSERT_EQ(entries.size(), 1u);
    // Money is recorded in whole kobo. The single decimal in 5,000.5 counts as tenths of a naira,
    // so the float is 5,000 × 100 + 50 = 500050.
    EXPECT_EQ(entries[0].payload["opening_float_kobo"], 500050);
    EXPECT_TRUE(counter.asker.messages.empty());
}

TEST_F(SellScreenTest, AnUnreadableFloatIsRefusedWithASentence) {
    counter.selling(test::packBody(), "u-ada", false);
    show();
    auto* field = find<QLineEdit>("openingFloat");
    // Set in one go instead of key by key, so the text with two points is there when the button is
    // pressed and the refusal comes from reading the amount.
    field->setText("1.2.3");
    QTest::mouseClick(find<QPushButton>("openShiftButton"), Qt::LeftButton);
    ASSERT_EQ(counter.asker.messages.size(), 1u);
    // The flag beside the text is true for an error. News such as a finished sale carries false.
    EXPECT_EQ(counter.asker.messages[0],
              std::make_pair(QString("Enter the cash in the till, for example 5000."), true));
    EXPECT_TRUE(counter.entries().empty());
}

TEST_F(SellScreenTest, TheCartStandsBesideTheCatalogueFrom900PixelsWide) {
    counter.selling();
    // One pixel under the limit. The cart bar and the cart panel both exist at either width and
    // just change visibility, which is why they can be read here without a null check.
    show(QSize(899, 600));
    EXPECT_TRUE(find("cartBar")->isVisible());
    EXPECT_FALSE(find("cartPanel")->isVisible());
    EXPECT_EQ(find<QPushButton>("cartBar")->text(), "Cart is empty");
    EXPECT_FALSE(find<QPushButton>("cartBar")->isEnabled());
    window->resize(900, 600);
    // Resizing the window does not resize the screen, because no layout joins them; the width the
    // screen reacts to is its own.
    screen->resize(900, 600);
    QApplication::processEvents();
    EXPECT_FALSE(find("cartBar")->isVisible());
    EXPECT_TRUE(find("cartPanel")->isVisible());
    EXPECT_EQ(find("cartPanel")->width(), SellScreen::kCartWidth);
}

TEST_F(SellScreenTest, AtTenTwentyFourBySixHundredTheCartShowsThreeLinesWithItsOptions) {
    Json body = test::packBody();
    // Switched on before selling(), as the pack is built from this body and later changes to the
    // body would not reach it.
    body["features"]["kitchen"] = true;
    counter.selling(body);
    // A reference into the pack the station holds. Another selling() call puts a new pack in its
    // place, so fetch the book again after one.
    const PriceBook& book = counter.book();
    auto jollof = book.productById("p-jollof");
    counter.cart.addItem(jollof, book.share(jollof->variants[1]), {"m-beef", "m-plantain"}, 2);
    counter.cart.addItem(book.productById("p-chapman"), nullptr, {}, 3);
    counter.cart.addItem(book.productById("p-suya"), nullptr, {}, 1);
    show(QSize(1024, 600));
    // Positions and sizes are compared below, and they settle once the event loop has run the
    // pending layout work.
    QTest::qWait(20);

    // The customer and price-list choices share one row.
    auto* customers = find("customerChoice");
    auto* lists = find("priceListChoice");
    ASSERT_TRUE(customers && lists);
    // The two boxes may have different parents, so both tops are translated into window
    // coordinates before they are compared.
    EXPECT_EQ(customers->mapTo(window.get(), QPoint()).y(),
              lists->mapTo(window.get(), QPoint()).y());
    EXPECT_GE(customers->height(), 48);
    // Each customer in the open list is a row a finger can hit.
    QAbstractItemView* list = qobject_cast<QComboBox*>(customers)->view();
    // Asks the list for its row heights without opening it.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        EXPECT_GE(list->sizeHintForRow(row), 40) << row;
    // The kitchen's two choices fold into one menu beside the heading: the options are one row.
    auto* kitchen = find("kitchenMenu");
    ASSERT_NE(kitchen, nullptr);
    // Compares the vertical centres, not the tops, since the menu and the button may differ in
    // height. Two pixels allow for the halves lost in whole-number division.
    EXPECT_NEAR(kitchen->mapTo(window.get(), QPoint()).y() + kitchen->height() / 2,
                find("clearCartButton")->mapTo(window.get(), QPoint()).y() +
                    find("clearCartButton")->height() / 2,
                2);
    // Eight pixels of slack leave no room for a second row: with boxes 48 high the limit is 56,
    // while two such rows need 96.
    EXPECT_LE(find("saleOptions")->height(), customers->height() + 8);
    EXPECT_EQ(find("eatInToggle"), nullptr);

    auto* panel = find("cartPanel");
    auto* viewport = panel->findChild<QScrollArea*>()->viewport();
    int seen = 0;
    // Labels and scroll areas are QFrames too, so this returns far more than the cart lines. The
    // "line:" prefix of the object name picks out the tiles.
    for (QFrame* tile : panel->findChildren<QFrame*>()) {
        if (!tile->objectName().startsWith("line:")) continue;
        // In viewport coordinates a tile scrolled out of sight falls outside the viewport's
        // rectangle. `contains` asks for the whole tile, so one cut off at the bottom edge fails
        // as well.
        const QRect shown(tile->mapTo(viewport, QPoint()), tile->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << tile->objectName().toStdString();
        ++seen;
    }
    // Without this count the loop would pass when no tile was found at all.
    EXPECT_EQ(seen, 3);

    // On a taller window the choices are boxes again; the eat-in box reads what ticking it means.
    window->resize(1280, 800);
    screen->setGeometry(window->rect());
    QApplication::processEvents();
    auto* eatIn = window->findChild<QCheckBox*>("eatInToggle");
    ASSERT_NE(eatIn, nullptr);
    EXPECT_EQ(eatIn->text(), "Eat in");
    EXPECT_FALSE(eatIn->isChecked());
    QTest::mouseClick(eatIn, Qt::LeftButton);
    EXPECT_EQ(counter.cart.read().fulfilment(), "dine_in");
    // Looked up again, because the change to the cart may have rebuilt the options and the earlier
    // pointer may no longer be the box on screen.
    eatIn = window->findChild<QCheckBox*>("eatInToggle");
    EXPECT_EQ(eatIn->text(), "Eat in");
    EXPECT_TRUE(eatIn->isChecked());
}

// At 1024 x 600 a few lines fill the cart: the one just added or changed is scrolled into sight.
TEST_F(SellScreenTest, TheCartShowsTheLineJustAddedOrChanged) {
    Json body = waterPack();
    body["features"]["kitchen"] = true;
    counter.selling(body);
    const PriceBook& book = counter.book();
    auto jollof = book.productById("p-jollof");
    counter.cart.addItem(jollof, book.share(jollof->variants[1]), {"m-beef", "m-plantain"}, 2);
    counter.cart.addItem(book.productById("p-chapman"), nullptr, {}, 3);
    counter.cart.addItem(book.productById("p-suya"), nullptr, {}, 1);
    show(QSize(1024, 600));
    QTest::qWait(20);
    // The scroll area and its viewport are kept for the whole test, while the tiles inside are
    // looked up afresh on each check.
    auto* viewport = find<QScrollArea>("cartLines")->viewport();
    // True when the line's tile lies wholly between the top and bottom of the viewport. The tile
    // is found by line id, so the answer follows the line even if its tile was rebuilt. A line
    // with no tile counts as out of sight.
    auto inSight = [&](const CartLine& line) {
        auto* tile = find(QString::fromStdString("line:" + line.lineId));
        // Gives pending layout and scrolling a chance to finish before the position is read.
        QTest::qWait(5);
        if (tile == nullptr) return false;
        const int top = tile->mapTo(viewport, QPoint()).y();
        return top >= 0 && top + tile->height() <= viewport->height();
    };
    // The two sizes are separate lines, so the cart grows from three lines to five. The 75cl line
    // ends up last, and the view must have moved down to it.
    type("6150000000101");
    type("6150000000102");
    EXPECT_TRUE(inSight(counter.cart.read().lines().back()));
    // Changed by a tap higher up: that line comes into sight again.
    const CartLine first = counter.cart.read().lines().front();
    // The first line goes from 2 to 3 through the cart itself, with no click on the screen, so
    // what brings it back into sight is the cart's change.
    counter.cart.setQuantity(first.lineId, 3);
    EXPECT_TRUE(inSight(counter.cart.read().lines().front()));
}

TEST_F(SellScreenTest, AScannedVariantBarcodeGoesStraightIntoTheCart) {
    counter.selling(waterPack());
    show();
    EXPECT_TRUE(search()->hasFocus());
    // The barcode belongs to one size, so there is nothing left to ask and no item dialog opens,
    // although the product has two sizes.
    type("6150000000102");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Table water (75cl) x1"}));
    type("6150000000102");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Table water (75cl) x2"}));
    EXPECT_EQ(search()->text(), "");
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_EQ(openDialog<ItemDialog>(), nullptr);
    // The tile of the line shows its price; the pay button carries the total (VAT on top).
    EXPECT_EQ(find<QPushButton>("payButton")->text(), "Pay ₦645.00  (F12)");
}

TEST_F(SellScreenTest, MoreCategoriesThanFitScrollAndEveryChipShowsItsWholeName) {
    Json body = test::packBody();
    for (int i = 0; i < 6; ++i) {
        const std::string id = "c-more" + std::to_string(i);
        body["price_book"]["categories"].push_back(
            Json::array({id, "Soups and swallow " + std::to_string(i), nullptr, 10 + i, true}));
        // Gives each added category one product, so none of them is empty.
        body["price_book"]["products"].push_back(
            Json::array({"p-more" + std::to_string(i), "Pot " + std::to_string(i), id, "single", "",
                         "", 100000, nullptr, nullptr, nullptr, true, nullptr, nullptr, nullptr}));
    }
    counter.selling(body);
    // The program's style sheet puts a small minimum width on every button.
    qApp->setStyleSheet(buildTheme(ThemeMode::light).styleSheet);
    show(QSize(1024, 600));
    const auto chips = find<QScrollArea>("categoryChips")->findChildren<QPushButton*>();
    // Makes sure the loop below has the six added categories and at least two more chips to
    // measure.
    ASSERT_GE(chips.size(), 8);
    for (QPushButton* chip : chips) {
        // The width the text needs in the chip's own font is the least the chip may have; anything
        // narrower would cut the name.
        EXPECT_GE(chip->width(), chip->fontMetrics().horizontalAdvance(chip->text()))
            << chip->text().toStdString();
    }
    qApp->setStyleSheet({});
}

TEST_F(SellScreenTest, SearchingNeedsEveryWordAndCoversEveryCategory) {
    counter.selling(waterPack());
    show();
    // Narrows the grid to drinks first. That jollof is found next shows that a search is not held
    // to the chosen category.
    QTest::mouseClick(find<QPushButton>("chip:c-drinks"), Qt::LeftButton);
    ProductGridModel* grid = screen->catalogue()->gridModel();
    EXPECT_EQ(grid->rowCount(), 3); // chapman, zobo, water
    type("jollof rice", false);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->productAt(0)->id, "p-jollof");
    // Added to what is already in the field, making "jollof rice water". Jollof matches two of the
    // words and water the third, but no product matches all three.
    type(" water", false);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_TRUE(find("emptyNote")->isVisible());
    // Escape empties the search, and the drinks category chosen before it applies again, hence
    // three rows.
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_EQ(search()->text(), "");
    EXPECT_EQ(grid->rowCount(), 3);

    // Enter on a blank field says nothing; a code nobody has says so and selects the text.
    type("   ");
    EXPECT_TRUE(counter.asker.messages.empty());
    // The blanks from the step before are still in the field and would otherwise stand in front of
    // the next text.
    search()->clear();
    type("xyz 42");
    ASSERT_EQ(counter.asker.messages.size(), 1u);
    EXPECT_EQ(counter.asker.messages[0],
              std::make_pair(QString("Nothing matches \"xyz 42\"."), true));
    // Left selected, the failed text is overwritten by whatever is typed or scanned next.
    EXPECT_EQ(search()->selectedText(), "xyz 42");
    EXPECT_TRUE(counter.cart.read().isEmpty());
}

TEST_F(SellScreenTest, TappingATileAddsItAndTilesNotOnSaleDoNothing) {
    counter.selling(waterPack());
    show();
    ProductGridModel* grid = screen->catalogue()->gridModel();
    auto* view = find<QListView>("productGrid");
    // Finds the tile by product id, so the test does not depend on the order of the grid. The
    // click goes to the viewport because visualRect() answers in viewport coordinates. An id
    // missing from the grid is reported as a failure, so "nothing was added" cannot pass merely
    // because the tile was not there.
    auto tap = [&](const std::string& id) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->productAt(row)->id != id) continue;
            const QRect box = view->visualRect(grid->index(row));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
            QApplication::processEvents();
            return;
        }
        ADD_FAILURE() << "no tile for " << id;
    };
    // Akara sells only in the morning.
    tap("p-akara");
    EXPECT_TRUE(counter.cart.read().isEmpty());
    tap("p-chapman");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x1"}));
    EXPECT_TRUE(search()->hasFocus());
    // Tiles are at most 180 wide.
    EXPECT_LE(view->visualRect(grid->index(0)).width(), ProductGrid::kMaxTileWidth);
}

TEST_F(SellScreenTest, TheItemDialogKeepsTheRulesAndAddsWhatWasChosen) {
    counter.selling();
    show();
    // Jollof's regular plate: it has option groups, so the dialog asks.
    type("6151100000011");
    auto* dialog = openDialog<ItemDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* add = dialog->findChild<QPushButton*>("addButton");
    // ₦2,500 plate with chicken (₦1,500) picked already.
    EXPECT_EQ(add->text(), "Add ₦4,000.00");
    // The dialog fits its choices and the quantity row inside the window.
    EXPECT_LE(dialog->height(), window->height());
    // A widget can count as visible while it is clipped or scrolled away. A non-empty visible
    // region shows that some of the button is really on view.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("moreButton")->visibleRegion().isEmpty());
    // A tap changes the chips in place: the one under the finger stays.
    QPointer<QPushButton> chicken = dialog->findChild<QPushButton*>("option:m-chicken");
    QTest::mouseClick(chicken, Qt::LeftButton);
    // Widgets released with deleteLater() normally go when control returns to the event loop.
    // Forcing those deletions now exposes a dialog that replaces its chips instead of updating
    // them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(chicken.isNull());
    EXPECT_FALSE(chicken->isChecked());
    auto* error = dialog->findChild<QLabel*>("itemError");
    ASSERT_NE(error, nullptr);
    // Chicken was the one protein picked, so taking it off leaves the group under its minimum, and
    // the add button stays disabled until another is chosen.
    EXPECT_EQ(error->text(), "Pick at least 1 for Protein.");
    EXPECT_FALSE(add->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton*>("option:m-beef"), Qt::LeftButton);
    // Four taps, but the count reads x3 afterwards: the last tap has no effect once the option is
    // at its limit.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(dialog->findChild<QPushButton*>("option:m-egg"), Qt::LeftButton);
    EXPECT_EQ(dialog->findChild<QPushButton*>("option:m-egg")->text(), "Boiled egg +₦300.00 x3");
    // The quantity is still 1, the least the dialog allows.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("fewerButton")->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton*>("moreButton"), Qt::LeftButton);
    EXPECT_TRUE(add->isEnabled());
    // (₦2,500 + ₦1,200 + 3 × ₦300) × 2.
    EXPECT_EQ(add->text(), "Add ₦9,200.00");
    // Enter adds, whichever chip or button has the focus.
    dialog->findChild<QPushButton*>("moreButton")->setFocus();
    // Sent to the widget that has the focus, as a real keyboard would do. If Enter pressed that
    // button instead of adding, the quantity would become 3 and the cart would stay empty.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(turnUntil([&] { return !counter.cart.read().isEmpty(); }));
    const CartLine& line = counter.cart.read().lines().at(0);
    EXPECT_EQ(line.title(), "Jollof rice (Regular)");
    EXPECT_EQ(line.optionsText(), "Beef, Boiled egg ×3");
    EXPECT_EQ(line.quantity, 2);
    EXPECT_TRUE(search()->hasFocus());

    // Cancelling adds nothing.
    type("JOL");
    dialog = openDialog<ItemDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("addButton")->text(), "Pick a size or pack");
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return openDialog<ItemDialog>() == nullptr; }));
    EXPECT_EQ(counter.cart.read().lines().size(), 1u);
}

TEST_F(SellScreenTest, LinePricesFollowThePermissionHagglingAndFloor) {
    // Chapman at ₦1,500 with a floor of ₦1,200 on its own record.
    Json body = test::packBody();
    // Product 1 is chapman, and slot 7 of its row holds the lowest price in kobo.
    body["price_book"]["products"][1][7] = 120000;
    struct Case {
        std::string staff;
        std::string price;
        std::string error;
        std::string tile;
    };
    // 1300 lies between the floor and the list price, so it is taken and the old price is shown
    // beside it. 1100 is under the floor and is refused. 1800 is above the list price and is taken
    // with no "was". The last case asks for an allowed price without the permission.
    const Case cases[] = {
        {"u-ada", "1300", "", "₦1,300.00 each (was ₦1,500.00)"},
        {"u-ada", "1100", "That is below the lowest price allowed.", "₦1,500.00 each"},
        {"u-ada", "1800", "", "₦1,800.00 each"},
        {"u-tunde", "1300", "You do not have permission to change prices.", "₦1,500.00 each"},
    };
    for (const Case& c : cases) {
        // The cart outlives the screen, so the line from the case before must go, or CHAP would
        // add to it and keep its changed price.
        counter.cart.clear();
        counter.selling(body, c.staff);
        show();
        type("CHAP");
        auto* tile = window->findChild<QFrame*>(
            QString::fromStdString("line:" + counter.cart.read().lines().at(0).lineId));
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(8, 8));
        auto* dialog = openDialog<LineDialog>();
        ASSERT_NE(dialog, nullptr) << c.staff;
        auto* price = dialog->findChild<QLineEdit*>("priceField");
        EXPECT_EQ(price->isEnabled(), c.staff == "u-ada");
        // What the field holds is checked even when it cannot be edited.
        price->setText(QString::fromStdString(c.price));
        // Enter in the quantity field submits the whole dialog, price included.
        QTest::keyClick(dialog->findChild<QLineEdit*>("quantityField"), Qt::Key_Return);
        auto* error = dialog->findChild<QLabel*>("lineError");
        if (c.error.empty()) {
            ASSERT_TRUE(turnUntil([&] { return openDialog<LineDialog>() == nullptr; }));
        } else {
            EXPECT_EQ(error->text().toStdString(), c.error);
            // A refusal keeps the dialog open. It is closed here so that openDialog() in the next
            // case cannot find this one.
            dialog->reject();
        }
        QApplication::processEvents();
        EXPECT_EQ(find<QLabel>("linePrice")->text().toStdString(), c.tile) << c.staff << c.price;
    }
}

TEST_F(SellScreenTest, ADiscountComesOffTheTotalAndOnlyWithThePermission) {
    counter.selling(test::packBody(), "u-tunde");
    show();
    type("CHAP");
    EXPECT_EQ(find("discountButton"), nullptr);
    // Changing who is signed in keeps the cart, so the chapman rung up before is the line the
    // discount applies to. The button appears on the same screen.
    counter.selling(test::packBody(), "u-ada");
    auto* button = find<QPushButton>("discountButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Add a discount");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* dialog = openDialog<DiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("discountField");
    // The letter is dropped, leaving 500, which is 50000 kobo.
    QTest::keyClicks(field, "500x");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(counter.cart.read().discountKobo(), 50000);
    // ₦1,500 − ₦500, then 7.5 % VAT on top.
    EXPECT_EQ(find<QLabel>("total:Discount")->text(), "-₦500.00");
    EXPECT_EQ(find<QLabel>("total:Total")->text(), "₦1,075.00");
    EXPECT_EQ(find<QPushButton>("discountButton")->text(), "Change discount");
}

TEST_F(SellScreenTest, CtrlMinusOnTheLastLineOfOneRemovesIt) {
    counter.selling(waterPack());
    show();
    type("CHAP");
    type("6150000000101");
    // The plain "=" key with Ctrl raises the count. Like Ctrl and minus, it acts on the last line
    // of the cart, here the water.
    QTest::keyClick(search(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x1", "Table water (50cl) x2"}));
    QTest::keyClick(search(), Qt::Key_Minus, Qt::ControlModifier);
    // The first press takes the water from 2 to 1, the second removes the line. Chapman, now last,
    // is untouched.
    QTest::keyClick(search(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x1"}));
}

// A scanner types into whatever has the focus, about 8 ms a key, then Enter.
void scan(const QString& code) {
    // Asks for the focused widget again before each key, because the first key may move the focus
    // from a button to the search field and the rest must follow it. The window must be active, or
    // there is no focused widget to type into. type() differs in that it moves the focus itself.
    for (const QChar c : code)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1(), Qt::NoModifier, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
}

TEST_F(SellScreenTest, TheScannerKeepsItsFieldThroughEveryCartAction) {
    counter.selling(waterPack());
    show();
    window->activateWindow();
    // scan() depends on the application's focused widget, which exists once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    scan("6150000000101");
    // "+" on the line: the redraw deletes the button, the focus goes back to the field.
    QTest::mouseClick(find<QPushButton>("oneMore"), Qt::LeftButton);
    // Lets the redraw finish, and with it the return of the focus, before the next scan starts.
    QApplication::processEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Table water (50cl) x2"}));
    EXPECT_TRUE(search()->hasFocus());
    scan("6150000000102");
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Table water (50cl) x2", "Table water (75cl) x1"}));

    // A scan typed while a cart button has the focus still lands as a scan.
    find<QPushButton>("oneFewer")->setFocus();
    scan("6150000000102");
    // The count of the 75cl water rises and neither line loses one, so the digits reached the
    // search field and the closing Enter did not press the "-" button.
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Table water (50cl) x2", "Table water (75cl) x2"}));
    EXPECT_EQ(search()->text(), "");

    // An unknown code is an error; the next good scan takes the stale error down.
    scan("999000111");
    ASSERT_FALSE(counter.asker.messages.empty());
    EXPECT_TRUE(counter.asker.messages.back().second);
    // The count is taken before the good scan, so the test measures what that one scan clears,
    // whatever was cleared earlier.
    const int cleared = counter.asker.clearedErrors;
    scan("6150000000101");
    EXPECT_EQ(counter.asker.clearedErrors, cleared + 1);

    // The till's keys work wherever the focus is in the window, even outside the screen.
    auto* elsewhere = new QPushButton("Elsewhere", window.get());
    elsewhere->show();
    elsewhere->setFocus();
    // The last line means the last in the cart, not the one scanned most recently. The scan just
    // before raised the 50cl water to 3, yet this press takes the 75cl water from 2 to 1.
    QTest::keyClick(elsewhere, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Table water (50cl) x3", "Table water (75cl) x1"}));
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_F2);
    EXPECT_TRUE(search()->hasFocus());
}

TEST_F(SellScreenTest, ACountTypedBeforeTheScanAddsThatMany) {
    counter.selling(waterPack());
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Six at once, by the star on the keypad then the scanner.
    scan("6*6151100000035");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x6"}));
    EXPECT_EQ(search()->text(), "");

    // A count the till will not take: said, heard, and the text selected for another go.
    const std::string refused = "Type a count from 1 to 9999 before the *, for example 6*.";
    // One count below the range and one above it. The field needs no clearing between them, since
    // the refused text is selected and the next scan types over it. The cart stays at six.
    for (const QString& typed : {QString("0*6151100000035"), QString("999999*6151100000035")}) {
        scan(typed);
        ASSERT_FALSE(counter.asker.messages.empty());
        EXPECT_EQ(counter.asker.messages.back(),
                  std::make_pair(QString::fromStdString(refused), true));
        EXPECT_EQ(search()->selectedText(), typed);
        EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x6"}));
    }

    // A wrong code after the count: only the code is selected, so the next scan keeps the count.
    search()->clear();
    scan("3*12345");
    EXPECT_EQ(counter.asker.messages.back(),
              std::make_pair(QString("Nothing matches \"12345\"."), true));
    EXPECT_EQ(search()->text(), "3*12345");
    EXPECT_EQ(search()->selectedText(), "12345");
    // These digits replace the selected 12345 and leave "3*" in front of them, so the field reads
    // 3*6150000000102 and three are added.
    scan("6150000000102");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Chapman x6", "Table water (75cl) x3"}));

    // Enter after the count alone waits for the scan.
    scan("2*");
    EXPECT_EQ(search()->text(), "2*");
    EXPECT_EQ(titles().size(), 2u);
    scan("ZOB");
    EXPECT_EQ(titles().back(), "Zobo x2");

    // The count also goes with a tapped tile, and the grid shows what the words after it find.
    QTest::keyClicks(search(), "4*chap");
    // The grid lays its tiles out once the event loop turns.
    QApplication::processEvents();
    ProductGridModel* grid = screen->catalogue()->gridModel();
    ASSERT_EQ(grid->rowCount(), 1);
    auto* view = find<QListView>("productGrid");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(grid->index(0)).center());
    QApplication::processEvents();
    EXPECT_EQ(titles().front(), "Chapman x10");
    EXPECT_EQ(search()->text(), "");
    EXPECT_TRUE(search()->hasFocus());
}

TEST_F(SellScreenTest, ACountBeforeAProductWithSizesCarriesIntoTheItemDialog) {
    counter.selling(waterPack());
    show();
    type("5*WAT");
    auto* dialog = openDialog<ItemDialog>();
    ASSERT_NE(dialog, nullptr);
    // WAT names a product with two sizes, so the count cannot go into the cart yet and is handed
    // to the dialog as its starting quantity.
    EXPECT_EQ(dialog->model().quantity(), 5);
    dialog->reject();
}

TEST_F(SellScreenTest, APercentageDiscountOnTheSaleFollowsItsLinesAndIsRecordedInKobo) {
    counter.selling(test::packBody(), "u-ada");
    show();
    type("CHAP");
    QTest::mouseClick(find<QPushButton>("discountButton"), Qt::LeftButton);
    auto* dialog = openDialog<DiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("discountField");
    // "%" after the figure switches the field to a percentage.
    QTest::keyClicks(field, "150%");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("percentMode")->isChecked());
    EXPECT_EQ(field->text(), "150");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog->findChild<QLabel*>("discountError")->text(),
              "Enter a percentage from 0 to 100, for example 10 or 12.5.");
    EXPECT_FALSE(counter.cart.read().hasDiscount());
    field->clear();
    QTest::keyClicks(field, "33.33");
    EXPECT_EQ(dialog->findChild<QLabel*>("discountPreview")->text(),
              "33.33% of ₦1,500.00 is ₦499.95, to the nearest kobo.");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(turnUntil([&] { return openDialog<DiscountDialog>() == nullptr; }));
    // The percentage is kept in hundredths of a percent: 33.33 becomes 3333. Keeping the rate
    // instead of an amount is what lets the discount grow when a second chapman is added.
    EXPECT_EQ(counter.cart.read().discountBp(), 3333);
    EXPECT_EQ(find<QLabel>("total:Discount")->text(), "-₦499.95");
    // A second chapman: the third of ₦3,000.00 is ₦999.90.
    type("CHAP");
    EXPECT_EQ(find<QLabel>("total:Discount")->text(), "-₦999.90");
    // ₦3,000 − ₦999.90 = ₦2,000.10, plus 7.5 % VAT (₦150.01) is ₦2,150.11.
    EXPECT_EQ(find<QLabel>("total:Total")->text(), "₦2,150.11");

    // Opened again it shows the percentage; back to an amount, the amount replaces it.
    QTest::mouseClick(find<QPushButton>("discountButton"), Qt::LeftButton);
    dialog = openDialog<DiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    field = dialog->findChild<QLineEdit*>("discountField");
    EXPECT_EQ(field->text(), "33.33");
    // The mode is switched before the text is set, so 100 is read as naira and not as a
    // percentage.
    QTest::mouseClick(dialog->findChild<QPushButton*>("amountMode"), Qt::LeftButton);
    field->setText("100");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(turnUntil([&] { return openDialog<DiscountDialog>() == nullptr; }));
    EXPECT_EQ(counter.cart.read().discountKobo(), 10000);
    // A sale holds one kind of discount at a time; setting the amount removes the percentage.
    EXPECT_FALSE(counter.cart.read().discountBp().has_value());

    // 100 %: nothing to pay; the sale records the discount as kobo.
    counter.cart.setDiscountPercent(10000);
    EXPECT_EQ(find<QLabel>("total:Total")->text(), "₦0.00");
    // Goes straight to the service, without the pay dialog. With a total of zero the sale
    // completes with no payment given.
    const SaleOutcome sold = test::runTask(counter.counter.completeSale(counter.cart.read(), {}));
    EXPECT_FALSE(sold.number.empty());
    const auto entries = counter.entries();
    ASSERT_EQ(entries.size(), 1u);
    // The recorded value is the amount worked out from the two chapman, 2 × 150000 kobo, and not
    // the rate of 10000.
    EXPECT_EQ(entries[0].payload["discount_kobo"], 300000);
    EXPECT_EQ(entries[0].payload["total_kobo"], 0);
}

TEST_F(SellScreenTest, PercentOffALineFillsThePriceAndKeepsTheFloor) {
    // Chapman at ₦1,500 with a floor of ₦1,200 on its own record.
    Json body = test::packBody();
    body["price_book"]["products"][1][7] = 120000;
    counter.selling(body, "u-ada");
    show();
    type("CHAP");
    // Looks up the first line's tile on each call, since the line and its tile change during the
    // test. The cart must hold at least one line.
    auto open = [&] {
        auto* tile = window->findChild<QFrame*>(
            QString::fromStdString("line:" + counter.cart.read().lines().at(0).lineId));
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(8, 8));
        return openDialog<LineDialog>();
    };
    LineDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* percent = dialog->findChild<QLineEdit*>("percentOffField");
    ASSERT_NE(percent, nullptr);
    auto* price = dialog->findChild<QLineEdit*>("priceField");
    auto* error = dialog->findChild<QLabel*>("lineError");
    // 25 % would be ₦1,125.00, under the floor.
    QTest::keyClicks(percent, "25");
    EXPECT_EQ(price->text(), "1,125.00");
    // The percentage is only a way to fill the price field, so the floor check on the price still
    // applies and the dialog stays open.
    QTest::keyClick(percent, Qt::Key_Return);
    EXPECT_EQ(error->text(), "That is below the lowest price allowed.");
    percent->clear();
    // The second point is dropped as it is typed. 12.5 % off ₦1,500.00 is ₦187.50, leaving
    // ₦1,312.50, which is above the floor.
    QTest::keyClicks(percent, "12.5.");
    EXPECT_EQ(percent->text(), "12.5");
    EXPECT_EQ(price->text(), "1,312.50");
    QTest::keyClick(percent, Qt::Key_Return);
    ASSERT_TRUE(turnUntil([&] { return openDialog<LineDialog>() == nullptr; }));
    EXPECT_EQ(counter.cart.read().lines().at(0).unitPriceKobo, 131250);
    EXPECT_EQ(find<QLabel>("linePrice")->text(), "₦1,312.50 each (was ₦1,500.00)");

    // Where the price cannot change, there is no percent field either.
    counter.selling(test::packBody(), "u-tunde");
    // The haggled line survives the change of staff, so the cart is emptied to let CHAP make a new
    // line at the list price.
    counter.cart.clear();
    type("CHAP");
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("percentOffField"), nullptr);
    dialog->reject();
}

TEST_F(SellScreenTest, ClearingTheSaleAsksFirst) {
    counter.selling();
    show();
    type("CHAP");
    // The asker gives these answers in order, one for each question: the first press is declined,
    // the second confirmed.
    counter.asker.answers = {false, true};
    QTest::mouseClick(find<QPushButton>("clearCartButton"), Qt::LeftButton);
    // A declined question leaves no change to wait for, so the events are run once and the cart is
    // then checked to be as it was.
    QApplication::processEvents();
    EXPECT_FALSE(counter.cart.read().isEmpty());
    QTest::mouseClick(find<QPushButton>("clearCartButton"), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return counter.cart.read().isEmpty(); }));
    ASSERT_EQ(counter.asker.asked.size(), 2u);
    EXPECT_EQ(counter.asker.asked[0].title, "Clear this sale?");
    EXPECT_EQ(counter.asker.asked[0].text, "All items come off.");
    EXPECT_EQ(counter.asker.asked[0].confirmLabel, "Clear");
}

// Adds the way to an open pay dialog to the screen fixture, so each test starts from the same sale
// and the same total.
class PayFlowTest : public SellScreenTest {
protected:
    // Two chapman: ₦3,000 and 7.5 % VAT, ₦3,225 to pay.
    PayDialog* openPay() {
        // The pack, a signed-in cashier and an open shift must be in place before the screen can
        // sell, and F12 needs items in the cart. Callers check the result for null, which means
        // the dialog did not open.
        counter.selling();
        show();
        type("CHAP");
        type("CHAP");
        QTest::keyClick(search(), Qt::Key_F12);
        QApplication::processEvents();
        return openDialog<PayDialog>();
    }
    // The payment method is part of the field's object name, for example "amount:cash".
    QLineEdit* amount(PayDialog* dialog, const char* method) {
        return dialog->findChild<QLineEdit*>(QString("amount:") + method);
    }
};

TEST_F(PayFlowTest, SplitTenderWithChangeRecordsOneSaleOnADoubleEnter) {
    PayDialog* dialog = openPay();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("payTitle")->text(), "Payment  ₦3,225.00");
    auto* complete = dialog->findChild<QPushButton*>("completeButton");
    EXPECT_FALSE(complete->isEnabled());
    EXPECT_NE(dialog->findChild<QWidget*>("dueLine"), nullptr);
    // The quick-cash buttons are named by their value in kobo, so this is the ₦5,000 one.
    EXPECT_NE(dialog->findChild<QPushButton*>("quick:500000"), nullptr);
    // The on-account row waits for a customer.
    EXPECT_TRUE(dialog->findChild<QLabel*>("creditHint")->isVisible());

    QTest::keyClicks(amount(dialog, "transfer"), "2000");
    auto* reference = dialog->findChild<QLineEdit*>("transferReference");
    ASSERT_TRUE(reference->isVisible());
    // A transfer amount without a reference counts as an error, which keeps the sale from
    // completing until the reference is typed.
    EXPECT_NE(dialog->findChild<QWidget*>("errorLine"), nullptr);
    QTest::keyClicks(reference, "GTB 4471");
    // Enter in the reference field does not complete.
    QTest::keyClick(reference, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(counter.entries().empty());
    QTest::keyClicks(amount(dialog, "cash"), "1500");
    auto* change = dialog->findChild<QWidget*>("changeLine");
    ASSERT_NE(change, nullptr);
    // ₦2,000 by transfer and ₦1,500 in cash make ₦3,500, which is ₦275 over the ₦3,225 due.
    EXPECT_EQ(change->findChild<QLabel*>("amount")->text(), "₦275.00");
    EXPECT_TRUE(complete->isEnabled());

    // Watched with a QPointer because the field is used again after the save has begun, and the
    // dialog could have gone by then.
    QPointer<QLineEdit> cash = amount(dialog, "cash");
    QTest::keyClick(cash, Qt::Key_Return);
    // Read straight after the key, with no turn of the event loop between, to catch the dialog
    // while the save is under way. Back is disabled at this stage, so the sale cannot be left half
    // saved.
    EXPECT_TRUE(dialog->saving());
    EXPECT_EQ(complete->text(), "Saving...");
    EXPECT_FALSE(dialog->findChild<QPushButton*>("backButton")->isEnabled());
    // The second press lands before the screen has cleared the cart.
    ASSERT_TRUE(cash);
    // While the dialog is saving, Enter starts nothing new. The single entry checked below depends
    // on this.
    QTest::keyClick(cash, Qt::Key_Return);
    ASSERT_TRUE(turnUntil([&] { return counter.cart.read().isEmpty(); }));
    QApplication::processEvents();

    const auto entries = counter.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "sale");
    EXPECT_EQ(entries[0].payload["total_kobo"], 322500);
    // Cash is recorded without the change: 150000 − 27500 = 122500 kobo, so the two payments add
    // up to the total of 322500. Cash stands first although the transfer was typed first.
    EXPECT_EQ(entries[0].payload["payments"],
              Json::parse(R"([{"method": "cash", "amount_kobo": 122500, "reference": ""},
                              {"method": "transfer", "amount_kobo": 200000,
                               "reference": "GTB 4471"}])"));
    ASSERT_EQ(counter.asker.messages.size(), 1u);
    const std::string number = entries[0].payload["number"];
    EXPECT_EQ(
        counter.asker.messages[0],
        std::make_pair(QString::fromStdString("Sale " + number + " done. Change ₦275.00."), false));
    EXPECT_TRUE(search()->hasFocus());
}

TEST_F(PayFlowTest, QuickCashExactAndBackToSale) {
    PayDialog* dialog = openPay();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("quick:500000"), Qt::LeftButton);
    EXPECT_EQ(amount(dialog, "cash")->text(), "5,000.00");
    EXPECT_EQ(dialog->findChild<QWidget*>("changeLine")->findChild<QLabel*>("amount")->text(),
              "₦1,775.00");
    amount(dialog, "cash")->clear();
    QTest::keyClicks(amount(dialog, "cash"), "1000");
    // Fills in what the other fields leave unpaid: ₦3,225 − ₦1,000 in cash is ₦2,225 for the card.
    QTest::mouseClick(dialog->findChild<QPushButton*>("exact:card"), Qt::LeftButton);
    EXPECT_EQ(amount(dialog, "card")->text(), "2,225.00");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("completeButton")->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton*>("backButton"), Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return openDialog<PayDialog>() == nullptr; }));
    // One line, because the two chapman merged. Going back keeps it and records nothing.
    EXPECT_EQ(counter.cart.read().lines().size(), 1u);
    EXPECT_TRUE(counter.entries().empty());
}

TEST_F(PayFlowTest, AFailedSaveKeepsTheDialogAndTheCart) {
    PayDialog* dialog = openPay();
    ASSERT_NE(dialog, nullptr);
    // A copy of the state with its identity removed is put back while the dialog is open, so the
    // dialog stays up and the failure comes when the sale is saved.
    StationState unregistered = counter.station.state();
    unregistered.identity.reset();
    counter.station.set(unregistered);
    QTest::mouseClick(dialog->findChild<QPushButton*>("exact:cash"), Qt::LeftButton);
    // Inside the dialog F12 completes the sale, the same key that opened it from the screen.
    QTest::keyClick(dialog, Qt::Key_F12);
    ASSERT_TRUE(turnUntil([&] { return !counter.asker.messages.empty(); }));
    EXPECT_EQ(
        counter.asker.messages[0],
        std::make_pair(QString("The sale was not saved: This counter is not registered."), true));
    // The same dialog, no longer saving and with its button enabled, so the cashier can try again
    // without entering the payment anew.
    EXPECT_EQ(openDialog<PayDialog>(), dialog);
    EXPECT_FALSE(dialog->saving());
    EXPECT_TRUE(dialog->findChild<QPushButton*>("completeButton")->isEnabled());
    EXPECT_EQ(counter.cart.read().lines().size(), 1u);
    dialog->reject();
}

// The whole way to paper: a sale's receipt leaves for the till's printer as ESC/POS bytes.
TEST(SellReceiptTest, ASaleReceiptReachesThePrinter) {
    // The order of these locals matters: each is destroyed before the ones it was built from, so
    // the counter goes before the print service it points to, and that before its channel's
    // registrar.
    test::VirtualPrinter till;
    PluginRegistrar printing;
    SystemPrintService printer(MessageChannel(printing, Channels::printing));
    test::SellCounter counter(&printer);
    Json body = test::printPackBody();
    // The printer in the pack points at the address the virtual printer gives, and its role makes
    // it the one for receipts. This must be in the body before selling() builds the pack.
    body["printers"] = Json::array({Json{{"id", "pr-front"},
                                         {"name", "Front till"},
                                         {"role", "receipt"},
                                         {"connection", "network"},
                                         {"address", till.address()},
                                         {"paper", "80mm"}}});
    counter.selling(body);
    test::TestWindow window(QSize(1280, 720));
    auto* screen = new SellScreen(counter.context(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    QLineEdit* search = screen->catalogue()->searchField();
    QTest::keyClicks(search, "6151100000035");
    QTest::keyClick(search, Qt::Key_Return);
    QTest::keyClick(search, Qt::Key_F12);
    auto* dialog = openDialog<PayDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("exact:cash"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("completeButton"), Qt::LeftButton);
    // The print job and the message on screen are waited for separately, so the test does not
    // depend on which comes first.
    till.waitForJobs(1);
    ASSERT_TRUE(turnUntil([&] { return !counter.asker.messages.empty(); }));
    const auto entries = counter.entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string number = entries[0].payload["number"];
    const QByteArray job = till.jobs().at(0);
    // ESC @ is the ESC/POS command that initialises the printer, so the job starts from a known
    // state.
    EXPECT_TRUE(job.startsWith("\x1b@"));
    // The number is taken from the recorded sale, which ties the paper to that entry.
    EXPECT_TRUE(job.contains(QByteArray::fromStdString(number)));
    EXPECT_TRUE(job.contains("Chapman"));
    // Cash was filled in exactly, so the message has no change part.
    EXPECT_EQ(counter.asker.messages[0].first.toStdString(), "Sale " + number + " done.");
}

} // namespace
} // namespace movani
