// The set-up, retired, lock and settings screens driven by keyboard and mouse against the
// development back office on 127.0.0.1.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "backoffice/authority.h"
#include "data/keys.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/cash_up_mode.h"
#include "state/open_store.h"
#include "state/station_controller.h"
#include "support/fake_clock.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"
#include "support/scripted_http_server.h"
#include "ui/lock/first_sign_in_dialog.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/pin_pad.h"
#include "ui/markup_probe.h"
#include "ui/scripted_asker.h"
#include "ui/settings/settings_screen.h"
#include "ui/setup/retired_screen.h"
#include "ui/setup/setup_screen.h"
#include "ui/signin_fixture.h"

namespace movani {
namespace {

using backoffice::BackOfficeTest;

using namespace test;

// Takes a counter through its life on screen: registration, sign-in by PIN or for the first time,
// settings, removal, and registering again after its key is lost. The tests type and click through
// the fixture's helpers, then compare what the widgets show with what the station, the local store
// or the back office now holds. Network and hashing work finishes later than the click that starts
// it, so such results are awaited with waitUntil. Tests about a working counter call setUpCounter
// first, and each show() replaces the screen, so widget pointers from the one before are no longer
// good.
TEST_F(SignInScreensTest, RegistersACounterFromTheSetUpScreen) {
    SetupScreen* setup = show<SetupScreen>();
    EXPECT_EQ(child<QLineEdit>(setup, "serverField")->text(), "http://127.0.0.1:8000");
    EXPECT_EQ(child<QLineEdit>(setup, "counterNameField")->text(), "Front counter");
    typeInto(setup, "serverField", server->baseUrl().c_str());
    typeInto(setup, "businessField", "mama");
    typeInto(setup, "identifierField", "ada@mama.ng");
    typeInto(setup, "passwordField", "wrong-pass");
    click(setup, "signInButton");
    auto* error = child<QLabel>(setup, "setupError");
    // isVisibleTo asks about the label's own state within the screen, so the answer does not
    // depend on the window being exposed on the desktop.
    ASSERT_TRUE(waitUntil([&] { return error->isVisibleTo(setup); }));
    EXPECT_FALSE(error->text().isEmpty());
    // A failed sign-in keeps every field, the password too.
    EXPECT_EQ(child<QLineEdit>(setup, "passwordField")->text(), "wrong-pass");
    EXPECT_EQ(child<QLineEdit>(setup, "businessField")->text(), "mama");

    typeInto(setup, "passwordField", "boss-pass");
    // The second attempt goes in by Return where the first used the button, so both ways of
    // submitting are covered.
    QTest::keyClick(child<QLineEdit>(setup, "passwordField"), Qt::Key_Return);
    QWidget* enrolment = child<QWidget>(setup, "enrolmentStep");
    ASSERT_TRUE(waitUntil([&] { return enrolment->isVisibleTo(setup); }));
    EXPECT_FALSE(error->isVisibleTo(setup));
    // Success clears the password, where the failure above kept it; that is why it is typed again
    // after going back.
    EXPECT_EQ(child<QLineEdit>(setup, "passwordField")->text(), "");
    auto* branches = child<QComboBox>(setup, "branchBox");
    ASSERT_EQ(branches->count(), 2);
    // With two branches nothing is chosen in advance, so a counter cannot be registered at the
    // wrong one by pressing on.
    EXPECT_EQ(branches->currentIndex(), -1);

    // Neither a pick nor a typed id: refused without asking the back office.
    click(setup, "registerButton");
    ASSERT_TRUE(waitUntil([&] { return error->isVisibleTo(setup); }));
    EXPECT_EQ(error->text(), "Pick the branch this counter is at.");
    // The back office has no station, which shows that the refusal came from the screen itself.
    EXPECT_EQ(server->stations().size(), 0u);

    // Back keeps what was typed; signing in again comes back to the enrolment step.
    click(setup, "backButton");
    EXPECT_TRUE(child<QWidget>(setup, "signInStep")->isVisibleTo(setup));
    EXPECT_EQ(child<QLineEdit>(setup, "serverField")->text().toStdString(), server->baseUrl());
    EXPECT_EQ(child<QLineEdit>(setup, "identifierField")->text(), "ada@mama.ng");
    typeInto(setup, "passwordField", "boss-pass");
    click(setup, "signInButton");
    ASSERT_TRUE(waitUntil([&] { return enrolment->isVisibleTo(setup); }));

    // A branch picked from the list, but a typed id wins.
    branches->setFocus();
    // From no selection, Down lands on the first entry, b-lek. The station must still end up at
    // the typed b-ikj, which tells the two sources apart.
    QTest::keyClick(branches, Qt::Key_Down);
    EXPECT_EQ(branches->currentData().toString(), "b-lek");
    // The spaces around both values are deliberate: the back office must receive "b-ikj" and
    // "Drinks bar" without them.
    typeInto(setup, "typedBranchField", "  b-ikj ");
    typeInto(setup, "counterNameField", " Drinks bar ");
    click(setup, "registerButton");
    QWidget* card = child<QWidget>(setup, "closingCard");
    ASSERT_TRUE(waitUntil([&] { return card->isVisibleTo(setup); }));
    ASSERT_EQ(server->stations().size(), 1u);
    EXPECT_EQ(server->stations()[0]["branch_id"], "b-ikj");
    EXPECT_EQ(server->stations()[0]["name"], "Drinks bar");
    const Identity& identity = *station().read().identity;
    EXPECT_EQ(child<QLabel>(setup, "stationCode")->text().toStdString(), identity.stationCode());
    EXPECT_EQ(child<QLabel>(setup, "counterLine")->text().toStdString(),
              "Drinks bar at branch " + identity.branchCode());
    // Registering alone does not leave set-up. The station stays in that phase while the closing
    // card shows its code, and Continue moves it to the lock screen.
    EXPECT_EQ(station().read().phase, Phase::setup);

    click(setup, "continueButton");
    EXPECT_EQ(station().read().phase, Phase::locked);
}

TEST_F(SignInScreensTest, ALoneBranchIsPreselected) {
    SetupScreen* setup = show<SetupScreen>();
    typeInto(setup, "serverField", server->baseUrl().c_str());
    typeInto(setup, "businessField", "other");
    typeInto(setup, "identifierField", "oga@other.ng");
    typeInto(setup, "passwordField", "other-pass");
    click(setup, "signInButton");
    QWidget* enrolment = child<QWidget>(setup, "enrolmentStep");
    ASSERT_TRUE(waitUntil([&] { return enrolment->isVisibleTo(setup); }));
    // The only branch is already current, so the register click below works without a pick or a
    // typed id. With two branches the same click is refused.
    EXPECT_EQ(child<QComboBox>(setup, "branchBox")->currentData().toString(), "b-oth");
    click(setup, "registerButton");
    ASSERT_TRUE(waitUntil([&] { return station().read().identity.has_value(); }));
    EXPECT_EQ(server->stations()[0]["branch_id"], "b-oth");
}

// From the first field of the set-up screen to a signed-in person without touching the mouse:
// each step starts where typing belongs, Enter moves on, Esc and Tab reach "Not you?".
TEST_F(SignInScreensTest, SetUpAndSignInByKeyboardAlone) {
    SetupScreen* setup = show<SetupScreen>();
    setup->activateWindow();
    // Qt reports no focus widget while the application has no active window, so every focus check
    // below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(setup));
    // Looked up afresh at each call, because the focus moves between key presses and a stored
    // pointer would send keys to the earlier widget.
    auto focused = [] { return QApplication::focusWidget(); };
    auto type = [&](const QString& text) { QTest::keyClicks(focused(), text); };
    auto press = [&](Qt::Key key) {
        QTest::keyClick(focused(), key);
        QApplication::processEvents();
    };
    // Polls, since the focus may move only after an answer from the back office. Having no focus
    // widget at all counts as not there yet.
    auto focusIs = [&](const char* name) {
        return waitUntil([&] { return focused() && focused()->objectName() == name; });
    };
    // The address has its default; the first field left to type is the business.
    child<QLineEdit>(setup, "serverField")->setText(QString::fromStdString(server->baseUrl()));
    ASSERT_TRUE(focusIs("businessField"));
    type("mama");
    press(Qt::Key_Tab);
    type("ada@mama.ng");
    press(Qt::Key_Tab);
    type("boss-pass");
    press(Qt::Key_Return);
    ASSERT_TRUE(focusIs("branchBox"));
    press(Qt::Key_Down);
    press(Qt::Key_Tab);
    // Two Tabs, because one more stop lies between the branch list and the counter's name.
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIs("counterNameField"));
    // Return in the name field registers the counter. The name was not typed, so its default is
    // used.
    press(Qt::Key_Return);
    ASSERT_TRUE(focusIs("continueButton"));
    ASSERT_EQ(server->stations().size(), 1u);
    EXPECT_EQ(server->stations()[0]["branch_id"], "b-lek");
    press(Qt::Key_Return);
    EXPECT_EQ(station().read().phase, Phase::locked);

    LockScreen* lock = show<LockScreen>();
    lock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lock));
    ASSERT_TRUE(focusIs("staffTile"));
    EXPECT_EQ(focused()->property("userId"), "u-ada");
    press(Qt::Key_Return);
    ASSERT_TRUE(focusIs("pinPad"));
    // Escape and "Not you?" are two separate ways back to the tiles. Each is followed by opening
    // the pad again, which shows that neither leaves the screen stuck.
    press(Qt::Key_Escape);
    ASSERT_TRUE(focusIs("staffTile"));
    // The keypad's Enter here and the main Return elsewhere are different keys in Qt, and both
    // must open the pad.
    press(Qt::Key_Enter);
    ASSERT_TRUE(focusIs("pinPad"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIs("pickAnotherButton"));
    press(Qt::Key_Return);
    ASSERT_TRUE(focusIs("staffTile"));
    press(Qt::Key_Return);
    ASSERT_TRUE(focusIs("pinPad"));
    type("2580");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return station().read().phase == Phase::selling; }));
    EXPECT_EQ(station().read().staff->userId, "u-ada");
}

TEST_F(SignInScreensTest, PinSignInByKeyboardAndByClicksWithTheLockOutSequence) {
    setUpCounter();
    LockScreen* lock = show<LockScreen>();
    EXPECT_NE(lock->findChild<QLabel*>("leaseLine"), nullptr);
    // The counter has only just synced during set-up, so the notice about a stale sync must be
    // absent.
    EXPECT_EQ(lock->findChild<QLabel*>("syncedTooLongAgo"), nullptr);
    QList<QAbstractButton*> tiles = lock->findChildren<QAbstractButton*>("staffTile");
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->property("userId"), "u-ada");
    // Tunde and Bisi have no PIN yet.
    EXPECT_EQ(lock->findChildren<QLabel*>("noPinYet").size(), 2);

    // Finds the tiles anew at each call instead of keeping pointers across a visit to the PIN pad.
    auto pickAda = [&] {
        for (QAbstractButton* tile : lock->findChildren<QAbstractButton*>("staffTile"))
            if (tile->property("userId") == "u-ada") QTest::mouseClick(tile, Qt::LeftButton);
    };
    // A missing label and a hidden one both read as an empty string, so a check for no message
    // need not tell them apart.
    auto message = [&] {
        auto* line = lock->findChild<QLabel*>("pinMessage");
        return line != nullptr && line->isVisibleTo(lock) ? line->text().toStdString()
                                                          : std::string();
    };
    pickAda();
    auto* pad = lock->findChild<PinPad*>("pinPad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(child<QLabel>(lock, "selectedName")->text(), "Ada Okafor");
    // Seven keys leave six digits, as the pad ignores input past its limit. Three Backspaces then
    // bring it down to three, too short for Enter to submit.
    QTest::keyClicks(pad, "1234567");
    EXPECT_EQ(pad->digits(), "123456");
    QTest::keyClick(pad, Qt::Key_Backspace);
    QTest::keyClick(pad, Qt::Key_Backspace);
    QTest::keyClick(pad, Qt::Key_Backspace);
    QTest::keyClick(pad, Qt::Key_Enter);
    EXPECT_EQ(pad->digits(), "123"); // three digits do not submit

    // One sentence for each wrong try, five in all, the fifth being the lock-out. The first says 4
    // tries left, which also shows that the three-digit Enter above did not count as a try.
    const std::vector<std::string> expected = {
        "Wrong PIN. 4 tries left.", "Wrong PIN. 3 tries left.", "Wrong PIN. 2 tries left.",
        "Wrong PIN. One more wrong try locks you out on this counter.",
        "Ada Okafor is locked out on this counter after too many wrong PINs. Sign in once with "
        "your password to unlock, or ask a manager."};
    for (const std::string& sentence : expected) {
        // Fetched in each round because going back and picking Ada again may have replaced the
        // pad.
        pad = lock->findChild<PinPad*>("pinPad");
        QTest::keyClicks(pad, "9999");
        QTest::keyClick(pad, Qt::Key_Return);
        // Checked without a wait: the digits must be gone as soon as they are submitted, before
        // the PIN has been judged.
        EXPECT_EQ(pad->digits(), "");
        ASSERT_TRUE(waitUntil([&] { return message() == sentence; })) << message();
        // Comparing addresses picks out the first round, which works because the loop variable is
        // a reference into the vector. Only the message is cleared by picking again, not the
        // count: the next wrong try must say 3 left.
        if (&sentence == &expected[0]) {
            // Picking another name and the same one again clears the message.
            click(lock, "pickAnotherButton");
            pickAda();
            EXPECT_EQ(message(), "");
        }
    }
    EXPECT_EQ(test::runTask(services->store().pendingCount()), 1); // one "pin_lockout"

    // Lifts the lock-out through the station, as a manager would, so the correct PIN can be
    // accepted again.
    test::runTask(station().unlockPerson(member("u-ada")));
    click(lock, "pickAnotherButton");
    pickAda();
    pad = lock->findChild<PinPad*>("pinPad");
    // The same PIN, 2580, entered with the on-screen keys this time, so the pad is covered by
    // touch as well as by keyboard.
    for (const char* key : {"pinKey2", "pinKey5", "pinKey8", "pinKey0"})
        click(pad, key);
    click(pad, "pinSubmit");
    ASSERT_TRUE(waitUntil([&] { return station().read().phase == Phase::selling; }));
    EXPECT_EQ(station().read().staff->userId, "u-ada");
    EXPECT_EQ(station().read().recentStaff, std::vector<std::string>{"u-ada"});
}

TEST_F(SignInScreensTest, FirstSignInWithAOneTimeCode) {
    setUpCounter();
    LockScreen* lock = show<LockScreen>();
    click(lock, "firstSignInButton");
    auto* dialog = lock->findChild<FirstSignInDialog*>("firstSignInDialog");
    ASSERT_NE(dialog, nullptr);
    auto* error = child<QLabel>(dialog, "dialogError");
    auto* otp = child<QLineEdit>(dialog, "otpField");
    // The code field stays hidden until the back office asks for a code, so people without one
    // never see it.
    EXPECT_FALSE(otp->isVisibleTo(dialog));
    // The spaces around the address must not keep the sign-in from finding Bisi.
    typeInto(dialog, "identifierField", " bisi@mama.ng ");
    typeInto(dialog, "passwordField", "otp-pass");

    struct Case {
        const char* pin;
        const char* again;
        const char* message;
    };
    // The messages are read straight after the click with no wait, so both refusals must be made
    // in the dialog without asking the back office. The first pair matches but is a run; the
    // second is no run but differs in its last digit.
    for (const Case& c : {Case{"1234", "1234", "Pick a PIN that is not a run of digits like 1234."},
                          Case{"2580", "2581", "The two PINs are not the same."}}) {
        typeInto(dialog, "newPinField", c.pin);
        typeInto(dialog, "againPinField", c.again);
        click(dialog, "signInButton");
        EXPECT_EQ(error->text(), c.message);
    }
    typeInto(dialog, "newPinField", "4862x");
    EXPECT_EQ(child<QLineEdit>(dialog, "newPinField")->text(), "4862"); // digits only
    typeInto(dialog, "againPinField", "4862");

    // The back office cannot be reached: nothing listens on port 1 of this machine.
    services->client().setBase("http://127.0.0.1:1");
    click(dialog, "signInButton");
    // The button is off while a request is under way, so its coming back on marks the end of the
    // attempt. Reading the message sooner could find the text of the attempt before.
    ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(dialog, "signInButton")->isEnabled(); }));
    EXPECT_EQ(error->text(),
              "Your first sign-in on a counter needs the internet. Connect, then try again.");
    services->client().setBase(server->baseUrl());

    // The back office asks for the code; the field shows and stays.
    QTest::keyClick(child<QLineEdit>(dialog, "againPinField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return otp->isVisibleTo(dialog); }));
    // A wrong password at this point must not hide the code field again, or the person would have
    // to start over.
    typeInto(dialog, "passwordField", "wrong-pass");
    click(dialog, "signInButton");
    ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(dialog, "signInButton")->isEnabled(); }));
    EXPECT_TRUE(otp->isVisibleTo(dialog));

    typeInto(dialog, "passwordField", "otp-pass");
    // The code depends on the time, so it is computed from the current clock just before it is
    // typed. The clock is rounded down to whole seconds, the unit totpCode is given.
    std::string code = backoffice::totpCode(
        backoffice::otpSecret,
        std::chrono::floor<std::chrono::seconds>(Clock::now()).time_since_epoch().count());
    typeInto(dialog, "otpField", code.c_str());
    click(dialog, "signInButton");
    ASSERT_TRUE(waitUntil([&] { return station().read().phase == Phase::selling; }))
        << error->text().toStdString();
    EXPECT_EQ(station().read().staff->userId, "u-bisi");
}

TEST_F(SignInScreensTest, SettingsUnlocksAPersonAndRemovesTheCounter) {
    setUpCounter();
    // Tunde and Bisi are locked out on this counter; Ada, a manager, signs in.
    test::runTask(services->store().setValue(std::string(Keys::pinLockouts),
                                             R"({"u-tunde": 5, "u-bisi": 7})"));
    // The unlock and remove rows are shown to a manager only, so Ada has to be signed in before
    // the screen is built.
    ASSERT_EQ(test::runTask(station().signInPin(member("u-ada"), "2580")).outcome,
              SignInOutcome::ok);
    SettingsScreen* settings = show<SettingsScreen>();
    EXPECT_NE(settings->findChild<QWidget*>("packRow"), nullptr);

    click(settings, "unlockButton");
    QDialog* dialog = nullptr;
    // The lambda stores the dialog as well as testing for it, so the pointer is set once the wait
    // succeeds. The dialog is not expected to be there straight after the click.
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = settings->findChild<QDialog*>("unlockDialog")); }));
    QList<QPushButton*> people = dialog->findChildren<QPushButton*>("unlockPerson");
    // Only people who are locked out are listed; Ada is not among them.
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0]->text(), "Tunde Bakare");
    EXPECT_EQ(people[1]->text(), "Bisi Adeyemi");
    QTest::mouseClick(people[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !asker->messages.empty(); }));
    EXPECT_EQ(asker->messages.back().first, "Tunde Bakare can sign in again.");
    // Unlocking one person leaves the other's count alone: Tunde is free while Bisi stays locked.
    EXPECT_FALSE(test::runTask(services->pins().isLocked("u-tunde", 5)));
    EXPECT_TRUE(test::runTask(services->pins().isLocked("u-bisi", 5)));

    // With a shift open, updates wait.
    test::runTask(station().saveShift(ShiftInfo{"sh-1", "2026-12-15T09:00:00Z", 0, "Ada"}));
    settings = static_cast<SettingsScreen*>(screen.get());
    // One turn of the event loop lets the screen already on show take in the new shift before its
    // rows are read.
    QTest::qWait(0);
    EXPECT_FALSE(child<QPushButton>(settings, "checkNowButton")->isEnabled());
    EXPECT_EQ(child<QWidget>(settings, "updatesRow")->findChild<QLabel*>("rowSubtitle")->text(),
              "Updates wait until the shift is closed.");

    // Leaves a record unsent for the question below to mention, in the singular: "1 record has".
    test::runTask(
        station().record("pin_lockout", Json{{"reason", "Too many wrong PINs"}}, "u-bisi"));
    // Set before the click, since the answer has to be ready when the screen asks.
    asker->answers = {true};
    click(settings, "removeButton");
    ASSERT_TRUE(waitUntil([&] { return station().read().phase == Phase::setup; }));
    ASSERT_EQ(asker->asked.size(), 1u);
    EXPECT_EQ(asker->asked[0].title, "Remove this counter?");
    EXPECT_TRUE(asker->asked[0].danger);
    EXPECT_EQ(asker->asked[0].text, "Retire it in the back office as well. 1 record has not "
                                    "reached the server yet.");
    // Removing drops the unsent records and the stored secrets, where registering again after a
    // lost key keeps the records.
    EXPECT_EQ(test::runTask(services->store().pendingCount()), 0);
    EXPECT_TRUE(secrets->values.empty());
}

TEST_F(SignInScreensTest, NoManagerSectionWithoutTheCapability) {
    setUpCounter();
    // Signs Tunde in for the first time, with an empty one-time code and the new PIN last.
    test::runTask(station().firstSignIn("tunde@mama.ng", "", "till-pass", "1379"));
    ASSERT_EQ(station().read().staff->userId, "u-tunde");
    SettingsScreen* settings = show<SettingsScreen>();
    // These rows are not built at all, rather than hidden or disabled. The counter row checked
    // last shows that the screen itself did come up, so the absences mean something.
    EXPECT_EQ(settings->findChild<QWidget*>("unlockRow"), nullptr);
    EXPECT_EQ(settings->findChild<QWidget*>("removeRow"), nullptr);
    EXPECT_EQ(settings->findChild<QWidget*>("blindCashUpRow"), nullptr);
    EXPECT_NE(settings->findChild<QWidget*>("counterRow"), nullptr);
}

TEST_F(SignInScreensTest, AManagerSwitchesTheCashUpBlindAndTheChoiceIsKept) {
    setUpCounter();
    ASSERT_EQ(test::runTask(station().signInPin(member("u-ada"), "2580")).outcome,
              SignInOutcome::ok);
    SettingsScreen* settings = show<SettingsScreen>();
    // Comes from the same registry as the screen, so the test reads the very state the switch
    // changes.
    CashUpModeController& mode = registry->use(cashUpModeHolder);
    // The stored choice is loaded in the background. Until that is done, an unticked box could
    // mean off or not yet known.
    ASSERT_TRUE(waitUntil([&] { return mode.read().loaded; }));
    auto* blind = child<QCheckBox>(settings, "blindCashUpSwitch");
    ASSERT_NE(blind, nullptr);
    EXPECT_FALSE(blind->isChecked());
    EXPECT_EQ(child<QWidget>(settings, "blindCashUpRow")->findChild<QLabel*>("rowSubtitle")->text(),
              "The expected amounts show only after the count is entered.");
    // The keyboard's way to tick it, as a tap on its box does.
    blind->setFocus();
    QTest::keyClick(blind, Qt::Key_Space);
    // Polls the store itself, because the choice is kept only once the write has finished; the
    // ticked box alone would not prove that.
    ASSERT_TRUE(waitUntil([&] {
        return test::runTask(services->store().getValue(std::string(Keys::blindCashUp))) == "on";
    }));
    EXPECT_TRUE(mode.read().blind);
    EXPECT_TRUE(child<QCheckBox>(settings, "blindCashUpSwitch")->isChecked());
}

TEST_F(SignInScreensTest, RetiredWithALostKeyAndUnsentRecordsRegistersAgain) {
    // A store in a folder is needed here, as its records must outlive the services. The memory
    // store opened by SetUp goes away with them, so it is closed first.
    const std::string folder = (_dir / "counter").string();
    std::filesystem::create_directories(folder);
    close();
    open(test::runTask(openStore(folder)).store);
    setUpCounter();
    for (int i = 0; i < 3; ++i)
        test::runTask(station().record("pin_lockout", Json{{"reason", "x"}}, "u-bisi"));
    // Ends the first run before the key is taken away, so the next open() has to start from the
    // database alone.
    close();
    // Another Windows user, in effect: the key is gone, the database is not.
    secrets->values.clear();
    open(test::runTask(openStore(folder)).store);
    // An identity in the database without its key counts as retired, not as a fresh set-up, so the
    // unsent records are not forgotten.
    ASSERT_EQ(station().read().phase, Phase::retired);

    RetiredScreen* retired = show<RetiredScreen>();
    // The screen also marks its icon for a lost key, so the look can be checked apart from the
    // wording.
    EXPECT_TRUE(child<QWidget>(retired, "retiredIcon")->property("keyLost").toBool());
    EXPECT_EQ(child<QLabel>(retired, "retiredHeadline")->text(), kKeyLostNotice);
    EXPECT_EQ(child<QLabel>(retired, "unsentLine")->text(),
              "3 sales and records have not reached the server yet. They stay on this device "
              "and are sent once it is registered again.");
    // Says yes in advance to the question the click brings up.
    asker->answers = {true};
    click(retired, "registerAgainButton");
    ASSERT_TRUE(waitUntil([&] { return station().read().phase == Phase::setup; }));
    EXPECT_EQ(asker->asked[0].title, "Register this counter again?");
    EXPECT_EQ(asker->asked[0].confirmLabel, "Continue");
    EXPECT_EQ(asker->asked[0].text,
              "A manager signs in on the next screen to register this device as a counter. The 3 "
              "records not yet sent are kept. Afterwards, unpair the old counter code in the back "
              "office.");
    // All three records are still there after the station has gone back to set-up, ready to be
    // sent once it is registered.
    EXPECT_EQ(test::runTask(services->store().pendingCount()), 3);
}

// Names typed into the back office carry markup; the lock and settings screens show them as
// written and never read the image they name.
TEST_F(SignInScreensTest, NamesWithMarkupAreShownAsWrittenOnTheLockAndSettingsScreens) {
    MarkupProbe probe;
    Json seed = backoffice::testSeed();
    // A reference into the seed, so the marked names below go into the data the back office is
    // started with.
    Json& mama = seed["businesses"][0];
    mama["tenant"]["name"] = probe.marked(mama["tenant"]["name"].get<std::string>());
    for (Json& branch : mama["branches"])
        branch["name"] = probe.marked(branch["name"].get<std::string>());
    for (Json& person : mama["staff"])
        person["name"] = probe.marked(person["name"].get<std::string>());
    // The running back office is stopped before its files are deleted. Emptying the folder makes
    // the next one begin from the marked seed instead of data left by the first.
    server.reset();
    for (const auto& file : std::filesystem::directory_iterator(_dir))
        std::filesystem::remove_all(file.path());
    start(seed);
    // Reads the address from the server just started, so the counter is enrolled with the marked
    // names.
    setUpCounter();

    show<LockScreen>();
    // Waits until at least one marked name is on show. Without it, the check for rich text could
    // pass on a screen that has not shown any names.
    ASSERT_TRUE(waitUntil([] { return MarkupProbe::plainMarked() > 0; }));
    (void)screen->grab();
    EXPECT_EQ(MarkupProbe::richTexts(), QStringList());

    ASSERT_EQ(test::runTask(station().signInPin(member("u-ada"), "2580")).outcome,
              SignInOutcome::ok);
    show<SettingsScreen>();
    ASSERT_TRUE(waitUntil([] { return MarkupProbe::plainMarked() > 0; }));
    (void)screen->grab();
    EXPECT_EQ(MarkupProbe::richTexts(), QStringList());
    // Asked once at the end, so it covers the painting of both screens.
    EXPECT_FALSE(probe.canaryRead());
}

// A clock days ahead of the back office's is named on the lock screen with how far off it is;
// one a minute off is not.
TEST_F(SignInScreensTest, AWrongClockIsNamedOnTheLockScreen) {
    setUpCounter();
    // Kept so that the client can be pointed back at the real back office after the scripted ones
    // are gone.
    const std::string base = services->client().base();
    // Fixed only after set-up, so enrolment ran on the ordinary clock.
    FakeClock clock{"2026-12-17T10:00:00Z"};
    struct Case {
        const char* date;
        std::optional<std::string> warning;
    };
    // Against the fixed 17 December 10:00, the first date is one minute later and gives no
    // warning. The second is 9 December at the same hour, so the computer is 17 - 9 = 8 days
    // ahead.
    const std::vector<Case> cases = {
        {"Thu, 17 Dec 2026 10:01:00 GMT", std::nullopt},
        {"Wed, 09 Dec 2026 10:00:00 GMT",
         "This computer's clock is about 8 days ahead. Ask a manager to set the right date and "
         "time: every sale and receipt carries it."},
    };
    for (const Case& c : cases) {
        // Whichever request takes an answer (the background sync may), its Date is heard.
        ScriptedHttpServer office;
        services->client().setBase(office.base());
        // Four equal answers, so the background sync can use some and the ping below still gets
        // one with the same Date.
        for (int i = 0; i < 4; ++i)
            office.answer({.body = "{}", .headers = {std::string("Date: ") + c.date}});
        runTask(services->client().getJson("/api/v1/ping"));
        LockScreen* lock = show<LockScreen>();
        auto* line = lock->findChild<QLabel*>("clockWarning");
        // With no warning the label does not exist, so a null pointer maps to an empty optional
        // and both cases fit one comparison.
        EXPECT_EQ(line ? std::optional(line->text().toStdString()) : std::nullopt, c.warning)
            << c.date;
    }
    // Each scripted server ends with its round of the loop, so the client must not be left
    // pointing at the last one while the fixture closes.
    services->client().setBase(base);
}

} // namespace
} // namespace movani
