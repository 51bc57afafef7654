// Pictures of the selling screens for reviewers, taken when MOVANI_SCREENS names a folder (run
// under Xvfb); skipped otherwise.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/sell/cart_panel.h"
#include "ui/sell/catalogue_panel.h"
#include "ui/sell/item_dialog.h"
#include "ui/sell/line_dialog.h"
#include "ui/sell/pay_dialog.h"
#include "ui/sell/sell_fixture.h"
#include "ui/sell/sell_screen.h"
#include "ui/themed_root.h"

namespace movani {
namespace {

// Renders the selling screen and its dialogs from a prepared counter and writes each picture as a
// PNG into the folder named by the environment. A test fills the cart, opens a themed window
// around a SellScreen, drives it with keys and clicks, then grabs the window or a dialog. The cart
// belongs to the fixture's counter and not to the window, so a test can drop the window and open
// another size or theme with the same lines. The assertions check that dialogs open and files get
// written, not how the pictures look.
QString folder() {
    return qEnvironmentVariable("MOVANI_SCREENS");
}

// The wait gives pending layout and painting time to settle before the grab. A failed write, such
// as into a folder that does not exist, fails the test but leaves only this helper, so the later
// pictures are still taken.
void save(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    QTest::qWait(50);
    ASSERT_TRUE(widget->grab().save(QDir(folder()).filePath(name + ".png")));
}

class Screens : public testing::Test {
protected:
    void SetUp() override {
        if (folder().isEmpty()) GTEST_SKIP() << "MOVANI_SCREENS is not set";
        Json body = test::packBody();
        body["features"]["kitchen"] = true;
        body["price_book"]["products"][1][7] = 120000;
        counter.selling(body);
    }
    // Sets root and screen together, so screen is good only for the window opened last. The theme
    // is fixed when the root is built, which is why a change of theme needs a new window while a
    // change of size does not.
    void open(QSize size, ThemeMode mode = ThemeMode::light) {
        root = std::make_unique<test::ThemedRoot>(mode);
        screen = root->make<SellScreen>(counter.context());
        root->resize(size);
        root->show();
        (void)QTest::qWaitForWindowExposed(root.get());
    }
    void scan(const QString& code) {
        QLineEdit* search = screen->catalogue()->searchField();
        QTest::keyClicks(search, code);
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
    }
    void fillCart() {
        const PriceBook& book = counter.book();
        auto jollof = book.productById("p-jollof");
        counter.cart.addItem(jollof, book.share(jollof->variants[1]), {"m-beef", "m-plantain"}, 2);
        counter.cart.addItem(book.productById("p-chapman"), nullptr, {}, 3);
        counter.cart.addItem(book.productById("p-suya"), nullptr, {}, 1);
        // addItem's result is not kept, so the line id is read back from the cart by position.
        counter.cart.setPrice(counter.cart.read().lines()[1].lineId, 130000);
        counter.cart.setDiscount(50000);
    }

    // Declared before root so that it is destroyed after it: the screen works on this counter's
    // context.
    test::SellCounter counter;
    std::unique_ptr<test::ThemedRoot> root;
    SellScreen* screen = nullptr;
};

TEST_F(Screens, SellWideAndNarrow) {
    fillCart();
    open(QSize(1280, 720));
    save(root.get(), "sell-wide-1280x720");
    root->resize(1024, 600);
    save(root.get(), "sell-wide-1024x600");
    root.reset();
    open(QSize(1280, 720), ThemeMode::dark);
    save(root.get(), "sell-wide-dark-1280x720");
    root.reset();
    open(QSize(800, 600));
    save(root.get(), "sell-narrow-800x600");
    screen->openCartSheet();
    save(root.get(), "sell-narrow-cart-sheet-800x600");
}

TEST_F(Screens, Dialogs) {
    fillCart();
    open(QSize(1280, 720));
    scan("6151100000011");
    auto* item = test::openDialog<ItemDialog>();
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item->findChild<QPushButton*>("option:m-plantain"), Qt::LeftButton);
    QTest::mouseClick(item->findChild<QPushButton*>("option:m-plantain"), Qt::LeftButton);
    save(item, "item-dialog");
    item->reject();

    auto* tile = root->findChild<QFrame*>(
        QString::fromStdString("line:" + counter.cart.read().lines()[1].lineId));
    // The click lands near the tile's top left corner instead of QTest's default, the centre.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(8, 8));
    auto* line = test::openDialog<LineDialog>();
    ASSERT_NE(line, nullptr);
    save(line, "line-dialog");
    line->reject();

    screen->pay();
    auto* pay = test::openDialog<PayDialog>();
    ASSERT_NE(pay, nullptr);
    QTest::keyClicks(pay->findChild<QLineEdit*>("amount:transfer"), "5000");
    QTest::keyClicks(pay->findChild<QLineEdit*>("transferReference"), "GTB 4471");
    QTest::keyClicks(pay->findChild<QLineEdit*>("amount:cash"), "10,000");
    save(pay, "pay-dialog");
    pay->reject();

    root.reset();
    // Changes a copy of the state and sets it back whole; the window opened next starts without a
    // shift.
    StationState closed = counter.station.state();
    closed.shift.reset();
    counter.station.set(closed);
    open(QSize(1024, 600));
    save(root.get(), "open-shift-card-1024x600");
}

TEST_F(Screens, CountBeforeTheScanAndPercentDiscounts) {
    fillCart();
    open(QSize(1280, 720));
    // "6*" typed, the scan to come: the count waits in the search field.
    QTest::keyClicks(screen->catalogue()->searchField(), "6*");
    save(root.get(), "sell-count-before-scan-1280x720");
    // Typed after the waiting "6*", so the field holds "6*6151100000035" when Return is pressed.
    QTest::keyClicks(screen->catalogue()->searchField(), "6151100000035");
    QTest::keyClick(screen->catalogue()->searchField(), Qt::Key_Return);
    // The discount is in hundredths of a percent: 1000 is the ten percent of the picture's name.
    counter.cart.setDiscountPercent(1000);
    save(root.get(), "sell-count-scanned-ten-percent-1280x720");

    QTest::mouseClick(root->findChild<QPushButton*>("discountButton"), Qt::LeftButton);
    auto* discount = test::openDialog<DiscountDialog>();
    ASSERT_NE(discount, nullptr);
    auto* field = discount->findChild<QLineEdit*>("discountField");
    // Without this the typed "12.5" would join whatever the field already shows.
    field->clear();
    QTest::keyClicks(field, "12.5");
    save(discount, "discount-dialog-percent");
    discount->reject();

    auto* tile = root->findChild<QFrame*>(
        QString::fromStdString("line:" + counter.cart.read().lines()[1].lineId));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(8, 8));
    auto* line = test::openDialog<LineDialog>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line->findChild<QLineEdit*>("percentOffField"), "10");
    save(line, "line-dialog-percent-off");
    line->reject();
}

} // namespace
} // namespace movani
