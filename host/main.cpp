// MovaniStation: creates the window, registers the plug-ins, loads data/app.so from beside the
// executable and hands it the command line. It holds no business logic.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QVBoxLayout>

#include "host_api.h"
#include "host_platform.h"
#include "plugins.h"

int main(int argc, char** argv) {
    // Declared first, so it is destroyed last: the window, the plug-ins and the QApplication are
    // gone before the process-wide set-up is undone.
    movani::ProcessScope process;
    QApplication application(argc, argv);
    application.setApplicationName("Movani Station");
    application.setOrganizationName("Movani");

    movani::PluginRegistrar plugins;
    movani::registerPlugins(plugins);

    // resolve() loads the library itself and gives null both for a file that cannot be loaded and
    // for a missing entry symbol; errorString() tells which.
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath("data/app.so"));
    auto entry = reinterpret_cast<MovaniAppMain>(library.resolve(MOVANI_APP_ENTRY));
    if (entry == nullptr) {
        std::fprintf(stderr, "Movani Station could not load the app: %s\n",
                     library.errorString().toLocal8Bit().constData());
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle("Movani Station");
    window.setGeometry(10, 10, 1280, 720);
    auto* view = new QWidget(&window);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    window.setCentralWidget(view);

    movani::dressMainWindow(window);

    // The command line as given, without the program path.
    const std::vector<std::string> arguments = movani::hostArguments(argc, argv);
    // These pointers borrow from `arguments`, which is const and lives until main returns, so they
    // hold throughout the event loop. There is no closing null entry; the count goes along
    // separately.
    std::vector<const char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back(argument.c_str());

    // Nothing in main shows the window: the app does so by calling the callback with `&window`,
    // which is cast back to QMainWindow.
    MovaniHostContext context{static_cast<int>(pointers.size()),
                              pointers.data(),
                              &plugins,
                              view,
                              [](void* user) { static_cast<QMainWindow*>(user)->show(); },
                              &window};
    if (entry(&context) != 0) return 1;
    return application.exec();
}
