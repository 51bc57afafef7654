#include "console_windows.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace movani {
namespace {

// A stream whose handle is missing has nowhere to go; one the parent redirected keeps going there.
bool unconnected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

void reopen(FILE* stream, DWORD which) {
    if (!unconnected(which) && _fileno(stream) >= 0) return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
        // The console cannot be opened by name: share standard output's descriptor instead.
        _dup2(_fileno(stdout), _fileno(stream));
    }
}

void reopenStandardStreams() {
    reopen(stdout, STD_OUTPUT_HANDLE);
    reopen(stderr, STD_ERROR_HANDLE);
    // The C++ streams follow the C ones again.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

const ConsoleCalls& systemConsole() {
    static const ConsoleCalls calls{
        [] { return AttachConsole(ATTACH_PARENT_PROCESS) != 0; },
        [] { return IsDebuggerPresent() != 0; },
        [] { return AllocConsole() != 0; },
        reopenStandardStreams,
    };
    return calls;
}

ConsoleOutcome attachConsole(const ConsoleCalls& calls) {
    if (calls.attachToParent()) {
        calls.reopenStreams();
        return ConsoleOutcome::parent;
    }
    if (!calls.debuggerPresent() || !calls.allocate()) return ConsoleOutcome::none;
    calls.reopenStreams();
    return ConsoleOutcome::created;
}

} // namespace movani
