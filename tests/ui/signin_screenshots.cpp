// Pictures of every state of the set-up, retired, lock and settings screens, at 1280 x 720 and
// 1024 x 600, into $MOVANI_SCREENS (docs/screens). Run by scripts/screens under Xvfb inside a
// network namespace; not a test.
#include <QDir>
#include <QLabel>
#include <QPainter>

#include "state/open_store.h"
#include "state/theme_mode.h"
#include "support/fake_clock.h"
#include "support/scripted_http_server.h"
#include "ui/lock/first_sign_in_dialog.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/pin_pad.h"
#include "ui/settings/settings_screen.h"
#include "ui/setup/retired_screen.h"
#include "ui/setup/setup_screen.h"
#include "ui/signin_fixture.h"
#include "ui/themed_root.h"

namespace movani {
namespace {

using namespace test;

// frame() puts one screen up, the test drives it into a state, and snap() writes that state to
// disk. The server, registry, station and current screen are inherited from the fixture.
class Screenshots : public SignInScreensTest {
protected:
    // The screen in a themed frame, as the root shows it.
    template <typename Screen> Screen* frame(ThemeMode mode = ThemeMode::light) {
        // The old root goes before the new one is built, so two never exist together. A pointer
        // from an earlier frame() call is dead from here on, which is why the tests take a new one
        // when they still need the screen.
        screen.reset();
        auto* app = new ThemedRoot(mode);
        auto* made = app->make<Screen>(*registry);
        screen.reset(app);
        screen->show();
        return made;
    }
    // Writes one picture per size, so "lock-tiles" gives lock-tiles-1280x720.png and
    // lock-tiles-1024x600.png. The window is left at 1024 x 600 for the steps that follow.
    void snap(const std::string& name, QWidget* dialog = nullptr) {
        const QString folder = qEnvironmentVariable("MOVANI_SCREENS", "docs/screens");
        QDir().mkpath(folder);
        for (QSize size : {QSize(1280, 720), QSize(1024, 600)}) {
            screen->resize(size);
            // Runs the event loop for 50 ms so the new size is laid out before the grab. Pending
            // answers and timers run too, so a passing state may move on between the two sizes.
            QTest::qWait(50);
            QPixmap picture = screen->grab();
            if (dialog != nullptr) {
                // The dialog over the middle of the window, as it opens.
                dialog->adjustSize();
                // The painter lives only in this block: it must have finished with the picture
                // before the save below.
                QPainter painter(&picture);
                painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
                QPixmap over = dialog->grab();
                // Centred, but never above the top edge. A dialog of 400 x 700 on 1024 x 600 goes
                // to x = 312 and y = max(0, -50) = 0, so its top stays in view and its bottom is
                // cut off.
                painter.drawPixmap((size.width() - over.width()) / 2,
                                   std::max(0, (size.height() - over.height()) / 2), over);
            }
            picture.save(folder + QString("/%1-%2x%3.png")
                                      .arg(QString::fromStdString(name))
                                      .arg(size.width())
                                      .arg(size.height()));
        }
    }
};

TEST_F(Screenshots, SetUp) {
    SetupScreen* setup = frame<SetupScreen>();
    snap("setup-sign-in");
    typeInto(setup, "serverField", server->baseUrl().c_str());
    typeInto(setup, "businessField", "mama");
    typeInto(setup, "identifierField", "ada@mama.ng");
    typeInto(setup, "passwordField", "wrong");
    click(setup, "signInButton");
    // The click only starts the sign-in, so the picture has to wait for the label that the failed
    // answer brings up.
    waitUntil([&] { return child<QLabel>(setup, "setupError")->isVisibleTo(setup); });
    snap("setup-sign-in-failed");
    // Only the password is entered again; the server, business and identifier stay as typed above.
    typeInto(setup, "passwordField", "boss-pass");
    click(setup, "signInButton");
    waitUntil([&] { return child<QWidget>(setup, "enrolmentStep")->isVisibleTo(setup); });
    snap("setup-enrolment");
    click(setup, "registerButton");
    snap("setup-enrolment-no-branch");
    typeInto(setup, "typedBranchField", "b-lek");
    click(setup, "registerButton");
    waitUntil([&] { return child<QWidget>(setup, "closingCard")->isVisibleTo(setup); });
    snap("setup-closing-card");
    // This destroys the first set-up screen, so the setup pointer must not be used below.
    frame<SetupScreen>(ThemeMode::dark);
    snap("setup-sign-in-dark");
}

TEST_F(Screenshots, Lock) {
    ManagerSession session =
        runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
    // No staff list yet: the back office is down while the counter enrols.
    runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
    station().finishSetup();
    LockScreen* lock = frame<LockScreen>();
    snap("lock-tiles");
    frame<LockScreen>(ThemeMode::dark);
    snap("lock-tiles-dark");
    lock = frame<LockScreen>();
    // Tiles share one object name, so the right one is found by its userId property.
    for (QAbstractButton* tile : lock->findChildren<QAbstractButton*>("staffTile"))
        if (tile->property("userId") == "u-ada") QTest::mouseClick(tile, Qt::LeftButton);
    auto* pad = lock->findChild<PinPad*>("pinPad");
    QTest::keyClicks(pad, "12");
    snap("lock-pin-pad");
    // Together with the first two digits this makes 1299, while the Settings test signs u-ada in
    // with 2580, so the check ends in the wrong-PIN message.
    QTest::keyClicks(pad, "99");
    QTest::keyClick(pad, Qt::Key_Return);
    // No waitUntil before this one: the picture is meant to catch the pad while the PIN is still
    // being checked.
    snap("lock-pin-checking");
    waitUntil([&] { return lock->findChild<QLabel*>("pinMessage")->isVisibleTo(lock); });
    snap("lock-pin-wrong");
    click(lock, "pickAnotherButton");
    click(lock, "firstSignInButton");
    auto* dialog = lock->findChild<FirstSignInDialog*>("firstSignInDialog");
    typeInto(dialog, "identifierField", "bisi@mama.ng");
    typeInto(dialog, "passwordField", "otp-pass");
    // 4862 has to pass the new-PIN rules, four to six digits and not a run like 1234, and be the
    // same in both fields, or the sign-in would stop before the server is asked.
    typeInto(dialog, "newPinField", "4862");
    typeInto(dialog, "againPinField", "4862");
    snap("first-sign-in", dialog);
    click(dialog, "signInButton");
    // The first try goes without a code; the code field appears once the answer asks for one.
    waitUntil([&] { return child<QLineEdit>(dialog, "otpField")->isVisibleTo(dialog); });
    snap("first-sign-in-code-asked", dialog);
}

// The back office's clock says this computer's is eight days ahead.
TEST_F(Screenshots, WrongClock) {
    setUpCounter();
    FakeClock clock{"2026-12-17T10:00:00Z"};
    ScriptedHttpServer office;
    // The old address is put back at the end, because the scripted office is destroyed with this
    // test's locals.
    const std::string base = services->client().base();
    services->client().setBase(office.base());
    for (int i = 0; i < 4; ++i)
        office.answer({.body = "{}", .headers = {"Date: Wed, 09 Dec 2026 10:00:00 GMT"}});
    // The clock warning needs an answer whose Date header can be compared with the local clock, so
    // one request is made before the lock screen is built.
    runTask(services->client().getJson("/api/v1/ping"));
    frame<LockScreen>();
    snap("lock-clock-warning");
    services->client().setBase(base);
}

TEST_F(Screenshots, NoStaffList) {
    ManagerSession session =
        runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
    // The back office stops answering once the counter is enrolled, before its staff list.
    QObject context;
    // Failing the server before enroll() would fail the enrolment itself, and doing it after
    // runTask() could be too late to stop the staff list. The switch is therefore made at the
    // moment the identity appears in the state.
    station().select(
        &context, [](const StationState& state) { return state.identity.has_value(); },
        [this](bool enrolled) {
            if (enrolled) server->failWith(503, R"({"detail": "Down."})");
        });
    runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
    station().finishSetup();
    frame<LockScreen>();
    snap("lock-no-staff-list");
}

TEST_F(Screenshots, Settings) {
    ManagerSession session =
        runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
    runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
    station().finishSetup();
    // The pack and the staff member are used unchecked, so the enrolment above must already have
    // brought a staff list with u-ada in it.
    runTask(station().signInPin(*station().read().pack->staffById("u-ada"), "2580"));
    frame<SettingsScreen>();
    snap("settings-manager");
    // Saved while the screen is up, so the next picture shows the same widget after the state
    // changed, not a fresh one.
    runTask(station().saveShift(ShiftInfo{"sh-1", "2026-12-15T09:00:00Z", 0, "Ada"}));
    snap("settings-shift-open");
    frame<SettingsScreen>(ThemeMode::dark);
    snap("settings-dark");
}

TEST_F(Screenshots, Retired) {
    const std::string folder = (_dir / "counter").string();
    std::filesystem::create_directories(folder);
    close();
    // The store is reopened from a folder on disk, so that what is enrolled and recorded below
    // outlasts the close() further down.
    open(runTask(openStore(folder)).store);
    ManagerSession session =
        runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
    runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
    for (int i = 0; i < 3; ++i)
        runTask(station().record("pin_lockout", Json{{"reason", "x"}}, "u-bisi"));
    close();
    // Cleared between close and reopen: the folder still holds the counter's data, but the secrets
    // that belong to it are gone when the store is read again.
    secrets->values.clear();
    open(runTask(openStore(folder)).store);
    frame<RetiredScreen>();
    snap("retired-key-lost");
}

} // namespace
} // namespace movani
