// The real bundle: the app library started in this process, and the host program on its own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/plugin_channels.h"
#include "host_api.h"
#include "support/run_task.h"

namespace movani {
namespace {

const QString kHost = MOVANI_HOST;
const QString kApp = QFileInfo(kHost).dir().filePath("data/app.so");

TEST(AppEntry, StartsIntoTheRootScreenAndTellsTheHostWhenReady) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());

    QLibrary library(kApp);
    auto entry = reinterpret_cast<MovaniAppMain>(library.resolve(MOVANI_APP_ENTRY));
    ASSERT_NE(entry, nullptr) << library.errorString().toStdString();

    PluginRegistrar plugins;
    auto* view = new QWidget;
    new QVBoxLayout(view);
    bool ready = false;
    const char* args[] = {"--flag", "ünïcode"};
    MovaniHostContext context{
        2, args, &plugins, view, [](void* user) { *static_cast<bool*>(user) = true; }, &ready};
    ASSERT_EQ(entry(&context), 0);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready) loop.quit();
    });
    poll.start(10);
    test::spinUntil(loop, ready, std::chrono::seconds(20));

    auto* root = view->findChild<QWidget*>("stationApp");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->findChild<QWidget*>("loadingIndicator"), nullptr);
    EXPECT_EQ(root->findChild<QWidget*>("storeWarning"), nullptr);
    EXPECT_TRUE(QFile::exists(home.filePath("Documents/movani_station.sqlite")));
    // Start-up goes on to the set-up screen of a new computer; let it finish, so no read of the
    // store is still on its way when the program ends.
    bool setUp = false;
    QEventLoop settle;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &settle, [&] {
        setUp = root->findChild<QWidget*>("setupScreen") != nullptr;
        if (setUp) settle.quit();
    });
    watch.start(10);
    test::spinUntil(settle, setUp, std::chrono::seconds(20));
    EXPECT_TRUE(setUp);
    delete view;
    // The app's services live as long as the application object; the library stays loaded.
}

TEST(HostProgram, RunsWithTheAppAndFailsClearlyWithoutIt) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(kHost, {});
    ASSERT_TRUE(host.waitForStarted());
    const QString database = home.filePath("Documents/movani_station.sqlite");
    for (int i = 0; i < 200 && !QFile::exists(database); ++i)
        host.waitForFinished(50);
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_EQ(host.state(), QProcess::Running) << host.readAllStandardError().toStdString();
    host.kill();
    host.waitForFinished();

    // The same program copied somewhere without data/app.so.
    QString lonely = home.filePath("MovaniStation");
    ASSERT_TRUE(QFile::copy(kHost, lonely));
    QProcess broken;
    broken.setProcessEnvironment(environment);
    broken.start(lonely, {});
    ASSERT_TRUE(broken.waitForFinished(20000));
    EXPECT_EQ(broken.exitCode(), 1);
    EXPECT_TRUE(broken.readAllStandardError().contains("Movani Station could not load the app"));
}

} // namespace
} // namespace movani
