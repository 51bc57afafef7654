// Standard output for a windowed program: the console it was started from, or a new one when it
// runs under a debugger without a console, so diagnostics are never lost.
#pragma once

namespace movani {

// The Windows calls involved, replaceable so each path can be tested.
struct ConsoleCalls {
    bool (*attachToParent)() = nullptr;
    bool (*debuggerPresent)() = nullptr;
    bool (*allocate)() = nullptr;
    // Points the C and C++ standard output and error streams at the console, where the parent
    // did not already give them a file or a pipe.
    void (*reopenStreams)() = nullptr;
};

const ConsoleCalls& systemConsole();

enum class ConsoleOutcome { parent, created, none };

// Attaches to the parent's console; when there is none and a debugger is present, makes a new
// console. Either way the standard streams then write to it.
ConsoleOutcome attachConsole(const ConsoleCalls& calls = systemConsole());

} // namespace movani
