// The common screen parts, driven as a person would: keys, clicks and the one asker.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "data/memory_store.h"
#include "state/app_services.h"
#include "support/run_task.h"
#include "ui/scripted_asker.h"
#include "ui/test_window.h"
#include "ui/widgets/ask_dialog.h"
#include "ui/widgets/asker.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/draw_when_shown.h"
#include "ui/widgets/empty_note.h"
#include "ui/widgets/figure.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/money.h"
#include "ui/widgets/money_input.h"
#include "ui/widgets/rail_action.h"
#include "ui/widgets/section_title.h"

namespace movani {
namespace {

QCoro::Task<> keep(QCoro::Task<bool> task, std::optional<bool>* answer) {
    *answer = co_await std::move(task);
}

// Key presses carrying each character, as a keyboard or an on-screen pad sends them.
void typeInto(QWidget* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

void waitFor(const std::optional<bool>& answer) {
    for (int i = 0; i < 200 && !answer; ++i)
        QTest::qWait(5);
}

class CommonPartsTest : public ::testing::Test {
protected:
    PluginRegistrar plugins;
    AppServices services{std::nullopt, createPlatformSecretStore(plugins),
                         std::make_unique<MemoryStore>(), std::nullopt, plugins};
    HolderRegistry registry{services};
    test::TestWindow window;
};

TEST_F(CommonPartsTest, ASecondMessageTakesTheFirstDownAtOnce) {
    showMessage(registry, &window, "Sale saved.");
    auto bars = window.findChildren<MessageBar*>("messageBar");
    ASSERT_EQ(bars.size(), 1);
    QPointer<MessageBar> first = bars.front();
    EXPECT_EQ(first->text(), "Sale saved.");
    EXPECT_FALSE(first->isError());
    EXPECT_EQ(first->durationMs(), 3000);
    EXPECT_TRUE(first->isVisible());

    showMessage(registry, &window, "The printer did not answer.", true);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QTest::qWait(1);
    QList<MessageBar*> shown;
    for (MessageBar* bar : window.findChildren<MessageBar*>("messageBar"))
        if (bar->isVisible()) shown.push_back(bar);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->text(), "The printer did not answer.");
    EXPECT_TRUE(shown.front()->isError());
    EXPECT_EQ(shown.front()->durationMs(), 6000);
    // The bar sits at the bottom of the window, inside it.
    EXPECT_LE(shown.front()->geometry().bottom(), window.height());
    EXPECT_GT(shown.front()->geometry().top(), window.height() / 2);
}

TEST_F(CommonPartsTest, ConfirmAnswersOnlyTheConfirmButtonWithYes) {
    enum class Way { accept, cancel, escape, windowGone };
    const std::pair<Way, bool> cases[] = {
        {Way::accept, true}, {Way::cancel, false}, {Way::escape, false}, {Way::windowGone, false}};
    for (const auto& [way, expected] : cases) {
        auto* host = new test::TestWindow;
        std::optional<bool> answer;
        auto driver = keep(confirm(registry, host, "Void sale", "The sale stays in the log.",
                                   "Void", way == Way::cancel),
                           &answer);
        auto* dialog = host->findChild<ConfirmDialog*>("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QPushButton*>("confirmAccept")->text(), "Void");
        EXPECT_EQ(dialog->findChild<QPushButton*>("confirmAccept")->property("kind").toString(),
                  way == Way::cancel ? "danger" : "filled");
        switch (way) {
        case Way::accept:
            QTest::mouseClick(dialog->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
            break;
        case Way::cancel:
            QTest::mouseClick(dialog->findChild<QPushButton*>("confirmCancel"), Qt::LeftButton);
            break;
        case Way::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Way::windowGone:
            delete host;
            host = nullptr;
            break;
        }
        waitFor(answer);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, expected);
        delete host;
    }
}

TEST_F(CommonPartsTest, AskAnswersTheTypedTextOnlyThroughEnterOrOk) {
    enum class Way { enter, ok, cancel, escape };
    struct Case {
        Way way;
        bool money;
        QString typed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {Way::enter, false, "Customer changed her mind", QString("Customer changed her mind")},
        {Way::ok, true, "-1,5a00", QString("1,500")},
        {Way::cancel, false, "Wrong item", std::nullopt},
        {Way::escape, true, "200", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::optional<QString>> answer;
        auto waiting = [](QCoro::Task<std::optional<QString>> task,
                          std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        auto driver =
            waiting(ask(registry, &window, "Why is N-1 being voided?", "Reason", c.money), &answer);
        auto* dialog = window.findChild<AskDialog*>("askDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &window) << "over the asking screen's window";
        EXPECT_EQ(dialog->findChild<QLabel*>("askTitle")->text(), "Why is N-1 being voided?");
        EXPECT_EQ(dialog->findChild<QLabel*>("askLabel")->text(), "Reason");
        QLineEdit* field = dialog->findChild<QLineEdit*>("askField");
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000)) << "focused on show";
        typeInto(field, c.typed);
        switch (c.way) {
        case Way::enter:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case Way::ok:
            QTest::mouseClick(dialog->findChild<QPushButton*>("askOk"), Qt::LeftButton);
            break;
        case Way::cancel:
            QTest::mouseClick(dialog->findChild<QPushButton*>("askCancel"), Qt::LeftButton);
            break;
        case Way::escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(*answer, c.expected) << c.typed.toStdString();
        QTest::qWait(1);
        EXPECT_TRUE(window.findChildren<AskDialog*>().isEmpty()) << "closed and gone";
    }
}

TEST_F(CommonPartsTest, TheRegistryAskerCanBeScripted) {
    test::ScriptedAsker& asker = test::scriptAsker(registry);
    asker.answers = {true, false};
    EXPECT_TRUE(test::runTask(confirm(registry, &window, "A", "a", "Yes", true)));
    EXPECT_FALSE(test::runTask(confirm(registry, &window, "B", "b", "Yes")));
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_TRUE(asker.asked[0].danger);
    EXPECT_EQ(asker.asked[1].title, "B");
    showMessage(registry, &window, "Done.", false);
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_EQ(asker.messages[0].first, "Done.");
    EXPECT_TRUE(window.findChildren<MessageBar*>().isEmpty());
}

TEST(MoneyInputTest, OnlyDigitsPointsAndCommasGetIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"1500", "1500"},         {"a", ""},           {"-5", "5"},
        {"1,250.50", "1,250.50"}, {"12x.5,", "12.5,"}, {"\xe2\x82\xa6 2 000", "2000"},
    };
    for (const auto& [typed, kept] : cases) {
        QLineEdit field;
        moneyInput(&field);
        typeInto(&field, QString::fromUtf8(typed));
        EXPECT_EQ(field.text().toStdString(), kept) << typed;
        // Pasted text is filtered the same way, wherever the cursor is.
        QLineEdit pasted;
        moneyInput(&pasted);
        pasted.insert(QString::fromUtf8(typed));
        EXPECT_EQ(pasted.text().toStdString(), kept) << typed;
    }
    QLineEdit middle;
    moneyInput(&middle);
    middle.insert("1200");
    middle.setCursorPosition(2);
    middle.insert("x,");
    EXPECT_EQ(middle.text(), "12,00");
    EXPECT_EQ(middle.cursorPosition(), 3);
}

TEST(MoneyInputTest, ClickingAFilledFieldThenTypingReplacesWhatWasThere) {
    test::TestWindow window;
    auto* field = new QLineEdit("0", &window);
    moneyInput(field);
    field->setGeometry(0, 0, 300, 40);
    field->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A click at the field's left edge puts the cursor before the "0".
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 20));
    QTest::qWait(10);
    QTest::keyClicks(field, "5000");
    EXPECT_EQ(field->text(), "5000");
}

TEST(MoneyTest, ShowsTheAmountRightAlignedWithTheSignFirst) {
    Money plain(150000);
    EXPECT_EQ(plain.text(), QString::fromUtf8("\xe2\x82\xa6"
                                              "1,500.00"));
    EXPECT_TRUE(plain.alignment() & Qt::AlignRight);
    EXPECT_NE(plain.font().weight(), QFont::Bold);
    Money negative(-5050, true);
    EXPECT_EQ(negative.text(), QString::fromUtf8("-\xe2\x82\xa6"
                                                 "50.50"));
    EXPECT_EQ(negative.font().weight(), QFont::Bold);
}

TEST(CommonPiecesTest, TitleNoteFigureAndRailAction) {
    auto* button = new QPushButton("Sync now");
    SectionTitle titled("Cloud", button);
    EXPECT_EQ(titled.title()->text(), "Cloud");
    EXPECT_EQ(button->parentWidget(), &titled);
    SectionTitle bare("Other counters");
    EXPECT_TRUE(bare.findChildren<QPushButton*>().isEmpty());

    EmptyNote note("No sales yet today.", Icon::sales);
    auto* words = note.findChild<QLabel*>("emptyNoteText");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), "No sales yet today.");
    EXPECT_TRUE(words->alignment() & Qt::AlignHCenter);

    Figure withCaption("Cash in till", "N5,000", QString("after 2 expenses"));
    EXPECT_EQ(withCaption.value()->text(), "N5,000");
    EXPECT_NE(withCaption.findChild<QLabel*>("figureCaption"), nullptr);
    Figure plain("Sales", "12");
    EXPECT_EQ(plain.findChild<QLabel*>("figureCaption"), nullptr);

    int runs = 0;
    RailAction action("Dark mode", std::nullopt, Icon::darkMode, [&runs] { ++runs; });
    EXPECT_EQ(action.toolTip(), "Dark mode");
    EXPECT_EQ(action.text(), "Dark mode");
    QTest::mouseClick(&action, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    RailAction tipped("Switch user", QString("Switch user (Ctrl+L)"), Icon::switchUser, [] {});
    EXPECT_EQ(tipped.toolTip(), "Switch user (Ctrl+L)");
    EXPECT_GE(tipped.minimumSize().width(), 64);
    EXPECT_GE(tipped.minimumSize().height(), 48);
}

} // namespace
} // namespace movani

namespace movani {
namespace {

// A page its stack hides draws nothing on a change, and once when it is shown again; a page on
// its own, or the one in view, draws on every change.
TEST(DrawWhenShownTest, AHiddenPageDrawsOnceWhenShownAgain) {
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    auto* front = new QWidget(stack);
    auto* back = new QWidget(stack);
    stack->addWidget(front);
    stack->addWidget(back);
    int frontDraws = 0;
    int backDraws = 0;
    auto* frontDrawing = new DrawWhenShown(front, [&] { ++frontDraws; });
    auto* backDrawing = new DrawWhenShown(back, [&] { ++backDraws; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(backDraws, 1) << "drawn once when made";

    for (int change = 0; change < 3; ++change) {
        frontDrawing->changed();
        backDrawing->changed();
    }
    EXPECT_EQ(frontDraws, 4);
    EXPECT_EQ(backDraws, 1);
    stack->setCurrentWidget(back);
    EXPECT_EQ(backDraws, 2) << "the stale page is drawn when shown";
    stack->setCurrentWidget(front);
    stack->setCurrentWidget(back);
    EXPECT_EQ(backDraws, 2) << "shown again with nothing new: no drawing";

    QWidget alone;
    int aloneDraws = 0;
    auto* aloneDrawing = new DrawWhenShown(&alone, [&] { ++aloneDraws; });
    aloneDrawing->changed();
    EXPECT_EQ(aloneDraws, 2) << "a page not in a window yet draws as before";
}

} // namespace
} // namespace movani
