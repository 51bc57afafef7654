// What crosses between the host program and the app library: one C entry point and this context.
#pragma once

class QWidget;

namespace movani {
class PluginRegistrar;
}

extern "C" {

struct MovaniHostContext {
    // The command line without the program path, as the host received it (UTF-8).
    int argc;
    const char* const* argv;
    // Filled by the host before the call; lives as long as the process.
    movani::PluginRegistrar* plugins;
    // The window's content area; the app puts its root screen inside.
    QWidget* view;
    // Called once the root screen is in place, so the host shows a window that is never blank.
    void (*frameReady)(void* user);
    void* user;
};

// Starts the app; returns 0 once start-up is under way.
typedef int (*MovaniAppMain)(const MovaniHostContext* host);
}

#define MOVANI_APP_ENTRY "movani_app_main"
