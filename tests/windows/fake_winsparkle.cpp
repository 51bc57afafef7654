// Stands in for WinSparkle.dll: the same C functions, each recording its call as one line, and
// the callbacks the program sets, run on a thread of the library's own when a test fires them.
#include <windows.h>

#include <string>

namespace {

using Void = void(__cdecl*)();
using Flag = int(__cdecl*)();
using Installer = int(__cdecl*)(const wchar_t*);

std::string calls;
Void onError = nullptr;
Void onFound = nullptr;
Void onNotFound = nullptr;
Void onShutdownRequest = nullptr;
Flag canShutdown = nullptr;
Installer onInstaller = nullptr;

void record(const std::string& line) {
    calls += line + "\n";
}

struct Firing {
    std::string name;
    int result = -1;
};

DWORD WINAPI fire(void* context) {
    auto* firing = static_cast<Firing*>(context);
    const std::string& name = firing->name;
    const auto run = [&](Void callback) {
        if (callback == nullptr) return;
        callback();
        firing->result = 0;
    };
    if (name == "error") run(onError);
    if (name == "did_find_update") run(onFound);
    if (name == "did_not_find_update") run(onNotFound);
    if (name == "shutdown_request") run(onShutdownRequest);
    if (name == "can_shutdown" && canShutdown != nullptr) firing->result = canShutdown();
    if (name == "user_run_installer" && onInstaller != nullptr) {
        firing->result = onInstaller(L"C:\\users\\counter\\Temp\\MovaniStation-1.0.1.exe");
    }
    return 0;
}

} // namespace

#define EXPORT extern "C" __declspec(dllexport)

EXPORT void __cdecl win_sparkle_init() {
    record("init");
}
EXPORT void __cdecl win_sparkle_cleanup() {
    record("cleanup");
}
#ifndef FAKE_WITHOUT_HTTP_HEADER
EXPORT void __cdecl win_sparkle_set_http_header(const char* name, const char* value) {
    record(std::string("set_http_header ") + name + ": " + value);
}
#endif
EXPORT void __cdecl win_sparkle_set_automatic_check_for_updates(int state) {
    record("set_automatic_check_for_updates " + std::to_string(state));
}
EXPORT void __cdecl win_sparkle_set_appcast_url(const char* url) {
    record(std::string("set_appcast_url ") + url);
}
EXPORT void __cdecl win_sparkle_check_update_with_ui() {
    record("check_update_with_ui");
}
EXPORT void __cdecl win_sparkle_check_update_without_ui() {
    record("check_update_without_ui");
}
EXPORT void __cdecl win_sparkle_set_error_callback(Void callback) {
    onError = callback;
}
EXPORT void __cdecl win_sparkle_set_did_find_update_callback(Void callback) {
    onFound = callback;
}
EXPORT void __cdecl win_sparkle_set_did_not_find_update_callback(Void callback) {
    onNotFound = callback;
}
EXPORT void __cdecl win_sparkle_set_shutdown_request_callback(Void callback) {
    onShutdownRequest = callback;
}
EXPORT void __cdecl win_sparkle_set_can_shutdown_callback(Flag callback) {
    canShutdown = callback;
}
EXPORT void __cdecl win_sparkle_set_user_run_installer_callback(Installer callback) {
    onInstaller = callback;
}

// For the tests: the calls so far, one per line, and forgetting them.
EXPORT const char* fake_calls() {
    return calls.c_str();
}
EXPORT void fake_clear_calls() {
    calls.clear();
}
// Runs the named callback on a new thread and waits for it: its result, 0 for one without a
// result, -1 when the program set none.
EXPORT int fake_fire(const char* name) {
    Firing firing{name};
    HANDLE thread = CreateThread(nullptr, 0, fire, &firing, 0, nullptr);
    if (thread == nullptr) return -2;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return firing.result;
}
