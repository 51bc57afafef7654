// A counter's services and registry beside an in-process development back office, with helpers
// that drive screens by keyboard and mouse.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "backoffice/back_office_test.h"
#include "data/memory_store.h"
#include "state/app_services.h"
#include "state/station_controller.h"
#include "support/memory_secrets.h"
#include "support/run_task.h"
#include "ui/scripted_asker.h"

namespace movani::test {

using backoffice::BackOfficeTest;

// Turns the event loop until `done` holds; a bounded wait for network and hashing, not a timing.
inline bool waitUntil(const std::function<bool()>& done) {
    // Up to 3000 waits of 10 ms, about 30 seconds in all. The condition is tested before each
    // wait, so one that already holds costs no time.
    for (int i = 0; i < 3000 && !done(); ++i)
        QTest::qWait(10);
    // Asked once more because the loop ends without testing what the last wait brought about.
    return done();
}

template <typename T> T* child(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Replaces the text through key events, so the field's input limits and signals act as they do for
// a person.
inline void typeInto(QWidget* root, const char* name, const QString& text) {
    auto* field = child<QLineEdit>(root, name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// A disabled button fails here by name; otherwise the click would do nothing and a later check
// would fail with less to go on.
inline void click(QWidget* root, const char* name) {
    auto* button = child<QAbstractButton>(root, name);
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

class SignInScreensTest : public BackOfficeTest {
public:
    void SetUp() override {
        BackOfficeTest::SetUp();
        // Must come before open(), which creates the secret store from these plugins.
        secrets = registerMemorySecrets(plugins);
        open(std::make_unique<MemoryStore>());
    }
    void TearDown() override {
        close();
        BackOfficeTest::TearDown();
    }

    // After close(), a second call acts as a restart of the program: the services are new, while
    // the plugins and secrets live on in the fixture. It returns once the station has left its
    // loading phase.
    void open(std::unique_ptr<LocalStore> store) {
        services = std::make_unique<AppServices>(std::nullopt, createPlatformSecretStore(plugins),
                                                 std::move(store), std::nullopt, plugins);
        registry = std::make_unique<HolderRegistry>(*services);
        asker = &scriptAsker(*registry);
        ASSERT_TRUE(waitUntil([&] { return station().read().phase != Phase::loading; }));
    }
    // Users go before what they use: the screen holds the registry, and the registry holds the
    // services.
    void close() {
        screen.reset();
        registry.reset();
        services.reset();
    }

    StationController& station() { return registry->use(stationHolder); }

    // The fixture owns the screen; the returned pointer lasts until the next show() or close().
    template <typename Screen> Screen* show() {
        screen.reset();
        auto* made = new Screen(*registry);
        screen.reset(made);
        screen->resize(1024, 600);
        screen->show();
        return made;
    }

    // A counter at Lekki set up without the screens, on the lock screen's phase.
    void setUpCounter() {
        ManagerSession session =
            runTask(station().managerSignIn(server->baseUrl(), "mama", "ada@mama.ng", "boss-pass"));
        runTask(station().enroll("b-lek", "mama", session.token, "Front counter"));
        station().finishSetup();
        ASSERT_TRUE(station().read().pack);
    }

    // Needs a counter that is set up and an id that is in its pack.
    StaffMember member(const std::string& id) { return *station().read().pack->staffById(id); }

    PluginRegistrar plugins;
    std::shared_ptr<MemorySecrets> secrets;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HolderRegistry> registry;
    ScriptedAsker* asker = nullptr;
    std::unique_ptr<QWidget> screen;
};

} // namespace movani::test
