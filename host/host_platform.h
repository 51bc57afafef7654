// What the host does differently per system: host_windows.cpp on Windows, host_linux.cpp
// elsewhere. main.cpp stays the same for both.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace movani {

// Set up before anything else of the process and undone when it ends. On Windows: the console
// (the parent's, or a new one under a debugger) and COM, apartment-threaded, for this thread.
class ProcessScope {
public:
    ProcessScope();
    ~ProcessScope();
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    bool _com = false;
};

// The command line for the app, without the program path, in UTF-8. On Windows it is read from
// the system (CommandLineToArgvW), not from `argv`, which is in the local code page.
std::vector<std::string> hostArguments(int argc, char** argv);

// Gives the main window what the system expects of it. On Windows: the program's icon and a
// title bar that follows the light or dark setting for apps, now and whenever it changes.
void dressMainWindow(QWidget& window);

} // namespace movani
