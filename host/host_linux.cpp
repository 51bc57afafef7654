#include "host_platform.h"

namespace movani {

ProcessScope::ProcessScope() = default;
ProcessScope::~ProcessScope() = default;

std::vector<std::string> hostArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// The window manager draws the frame and takes the icon from the desktop file.
void dressMainWindow(QWidget&) {}

} // namespace movani
