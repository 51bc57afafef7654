// The sell screen, the item dialog, the cart and the pay dialog over a pack whose names carry
// markup: shown as written, the image they name never read.
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/markup_probe.h"
#include "ui/sell/catalogue_panel.h"
#include "ui/sell/item_dialog.h"
#include "ui/sell/pay_dialog.h"
#include "ui/sell/sell_fixture.h"
#include "ui/sell/sell_screen.h"
#include "ui/test_window.h"

namespace movani {
namespace {

using test::MarkupProbe;
using test::openDialog;
using test::turnUntil;

TEST(SellMarkupTest, NamesWithMarkupAreShownAsWrittenInTheScreenAndItsDialogs) {
    MarkupProbe probe;
    test::SellCounter counter;
    counter.selling(probe.pack());
    test::TestWindow window(QSize(1280, 720));
    auto* screen = new SellScreen(counter.context(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    QLineEdit* search = screen->catalogue()->searchField();
    auto type = [&](const QString& text) {
        search->setFocus();
        QTest::keyClicks(search, text);
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
    };
    auto check = [](const char* where) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) (void)top->grab();
        EXPECT_EQ(MarkupProbe::richTexts(), QStringList()) << where;
    };

    // Jollof has sizes and option groups: the dialog shows the product, group and option names.
    type("JOL");
    auto* item = openDialog<ItemDialog>();
    ASSERT_NE(item, nullptr);
    EXPECT_GT(MarkupProbe::plainMarked(), 0);
    check("item dialog");
    item->reject();
    ASSERT_TRUE(turnUntil([&] { return openDialog<ItemDialog>() == nullptr; }));

    type("CHAP");
    ASSERT_TRUE(turnUntil([&] { return !counter.cart.read().isEmpty(); }));
    ASSERT_TRUE(turnUntil([] { return MarkupProbe::plainMarked() > 0; }));
    check("cart");

    QTest::keyClick(search, Qt::Key_F12);
    QApplication::processEvents();
    auto* pay = openDialog<PayDialog>();
    ASSERT_NE(pay, nullptr);
    check("pay dialog");
    pay->reject();
    EXPECT_FALSE(probe.canaryRead());
}

} // namespace
} // namespace movani
