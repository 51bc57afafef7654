/*
 * Loads the update library at run time, wraps its C functions in an object and turns its callbacks
 * into JSON events. Loading resolves all functions before an object exists, so the methods call
 * them unchecked. Listening stores one process-wide sink and registers the callbacks, which reach
 * that sink under a shared lock. The library itself starts only with the first check, so the feed
 * URL and the listener are to be set before it. Destruction stops the library, then drops the
 * sink, then unloads the module.
 */
#include "winsparkle_windows.h"

#include <windows.h>

#include <stdexcept>

#include "core/auto_update_events.h"

namespace movani {

// The library's C interface, as far as it is used.
struct WinSparkle::Functions {
    using Void = void(__cdecl*)();
    using Text = void(__cdecl*)(const char*);
    // Null only until load() has filled the table; a slot that stays null makes load() throw.
    Void init = nullptr;
    Void cleanup = nullptr;
    void(__cdecl* setHttpHeader)(const char*, const char*) = nullptr;
    void(__cdecl* setAutomaticCheck)(int) = nullptr;
    Text setAppcastUrl = nullptr;
    Void checkWithUi = nullptr;
    Void checkWithoutUi = nullptr;
    void(__cdecl* setErrorCallback)(Void) = nullptr;
    void(__cdecl* setDidFindUpdateCallback)(Void) = nullptr;
    void(__cdecl* setDidNotFindUpdateCallback)(Void) = nullptr;
    void(__cdecl* setShutdownRequestCallback)(Void) = nullptr;
    void(__cdecl* setCanShutdownCallback)(int(__cdecl*)()) = nullptr;
    void(__cdecl* setUserRunInstallerCallback)(int(__cdecl*)(const wchar_t*)) = nullptr;
};

namespace {

// The one receiver of WinSparkle's callbacks, which carry no context of their own. Callbacks
// read it under the shared lock, so clearing it waits for a callback still running.
SRWLOCK sinkLock = SRWLOCK_INIT;
// Owned through setSink() and null while nobody listens.
UpdateEventSink* currentSink = nullptr;

// Swaps the sink under the exclusive lock, which waits for callbacks still using the old one. The
// delete comes after the release, so whatever the old sink captured is not destroyed under the
// lock. A sink must not lead back here while it runs: an SRW lock is not recursive, and the thread
// would wait for itself.
void setSink(UpdateEventSink* sink) {
    AcquireSRWLockExclusive(&sinkLock);
    UpdateEventSink* old = currentSink;
    currentSink = sink;
    ReleaseSRWLockExclusive(&sinkLock);
    delete old;
}

// Runs on whichever thread the callback or check() uses, and drops the event when there is no
// sink. The sink is called while the shared lock is held, so it should only hand the event on.
// Exceptions are caught inside the lock, so the release below is reached.
void send(const char* kind) {
    Json event = Json::object();
    event["event"] = kind;
    AcquireSRWLockShared(&sinkLock);
    if (currentSink != nullptr) {
        try {
            (*currentSink)(std::move(event));
        } catch (...) {
            // A callback must not throw into the library's thread.
        }
    }
    ReleaseSRWLockShared(&sinkLock);
}

// WinSparkle's error callback tells nothing more, so the event has no message.
void __cdecl onError() {
    send(AutoUpdateEvents::error);
}
// Nor does it pass the version found to the host.
void __cdecl onFound() {
    send(AutoUpdateEvents::updateAvailable);
}
void __cdecl onNotFound() {
    send(AutoUpdateEvents::noUpdate);
}
// The auto-update plug-in's listener queues this event and then asks the application to quit.
void __cdecl onShutdownRequest() {
    send(AutoUpdateEvents::beforeQuit);
}
// Every action is stored before it shows, so the counter can always quit for an update.
int __cdecl canShutdown() {
    return 1;
}
// The installer is on the disk; WinSparkle starts it itself (0) and then asks the program to quit.
int __cdecl onDownloaded(const wchar_t*) {
    send(AutoUpdateEvents::updateDownloaded);
    return 0;
}

// The first call measures, the second converts. Because the length is passed, n counts no
// terminator: "WinSparkle.dll" gives 14. Empty text, or a failed measurement, gives an empty
// string.
std::string narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    }
    return out;
}

// Shortens a path for error messages: in "C:\app\WinSparkle.dll" the last separator is at index 6,
// so the name starts at 7. Without a separator the whole text is the name.
std::string fileName(const std::wstring& library) {
    const std::size_t slash = library.find_last_of(L"\\/");
    return narrow(slash == std::wstring::npos ? library : library.substr(slash + 1));
}

// On failure this releases the module before throwing, so the caller must neither use nor free it
// afterwards.
template <typename Fn>
void lookup(HMODULE module, Fn& slot, const char* name, const std::string& library) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (slot == nullptr) {
        FreeLibrary(module);
        throw std::runtime_error(library + " has no function " + name);
    }
}

} // namespace

std::unique_ptr<WinSparkle> WinSparkle::load(const std::wstring& library) {
    const std::string name = fileName(library);
    // Only the program's own folder and the system's: never the current folder or PATH.
    HMODULE module =
        LoadLibraryExW(library.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        // Read straight after the failed load, before another Windows call can replace the code.
        const DWORD error = GetLastError();
        if (error == ERROR_MOD_NOT_FOUND) throw std::runtime_error(name + " is missing");
        throw std::runtime_error(name + " cannot be loaded, Windows error " +
                                 std::to_string(error));
    }
    auto functions = std::make_unique<Functions>();
    lookup(module, functions->init, "win_sparkle_init", name);
    lookup(module, functions->cleanup, "win_sparkle_cleanup", name);
    lookup(module, functions->setHttpHeader, "win_sparkle_set_http_header", name);
    lookup(module, functions->setAutomaticCheck, "win_sparkle_set_automatic_check_for_updates",
           name);
    lookup(module, functions->setAppcastUrl, "win_sparkle_set_appcast_url", name);
    lookup(module, functions->checkWithUi, "win_sparkle_check_update_with_ui", name);
    lookup(module, functions->checkWithoutUi, "win_sparkle_check_update_without_ui", name);
    lookup(module, functions->setErrorCallback, "win_sparkle_set_error_callback", name);
    lookup(module, functions->setDidFindUpdateCallback, "win_sparkle_set_did_find_update_callback",
           name);
    lookup(module, functions->setDidNotFindUpdateCallback,
           "win_sparkle_set_did_not_find_update_callback", name);
    lookup(module, functions->setShutdownRequestCallback,
           "win_sparkle_set_shutdown_request_callback", name);
    lookup(module, functions->setCanShutdownCallback, "win_sparkle_set_can_shutdown_callback",
           name);
    lookup(module, functions->setUserRunInstallerCallback,
           "win_sparkle_set_user_run_installer_callback", name);
    // The constructor is private, so make_unique cannot reach it. From here on the object's
    // destructor releases the module.
    return std::unique_ptr<WinSparkle>(new WinSparkle(module, std::move(functions)));
}

WinSparkle::WinSparkle(void* module, std::unique_ptr<Functions> functions)
    : _module(module), _functions(std::move(functions)) {}

// The order matters: cleanup() stops the library while its callbacks and the sink still exist, and
// is called only if init() was. The module goes last, since its code must not be unloaded while in
// use.
WinSparkle::~WinSparkle() {
    if (_started) _functions->cleanup();
    setSink(nullptr);
    FreeLibrary(static_cast<HMODULE>(_module));
}

void WinSparkle::setHttpHeader(const std::string& name, const std::string& value) {
    _functions->setHttpHeader(name.c_str(), value.c_str());
}

void WinSparkle::setAutomaticCheck(bool enabled) {
    _functions->setAutomaticCheck(enabled ? 1 : 0);
}

void WinSparkle::setFeedUrl(const std::string& url) {
    _functions->setAppcastUrl(url.c_str());
}

// The sink is in place before the callbacks are registered, so the first one already finds it.
// Calling this again replaces and deletes the earlier sink.
void WinSparkle::listen(UpdateEventSink sink) {
    setSink(new UpdateEventSink(std::move(sink)));
    _functions->setErrorCallback(onError);
    _functions->setDidFindUpdateCallback(onFound);
    _functions->setDidNotFindUpdateCallback(onNotFound);
    _functions->setShutdownRequestCallback(onShutdownRequest);
    _functions->setCanShutdownCallback(canShutdown);
    _functions->setUserRunInstallerCallback(onDownloaded);
}

// init() runs once per object, however many checks follow. "checking" is sent on the caller's
// thread before the library is asked, so it comes ahead of this check's result.
void WinSparkle::check(bool quiet) {
    if (!_started) {
        _functions->init();
        _started = true;
    }
    send(AutoUpdateEvents::checking);
    if (quiet) {
        _functions->checkWithoutUi();
    } else {
        _functions->checkWithUi();
    }
}

} // namespace movani
