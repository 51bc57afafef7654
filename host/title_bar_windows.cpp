#include "title_bar_windows.h"

#include <dwmapi.h>

namespace movani {
namespace {

// Older SDK headers lack the name; Windows 10 20H1 and later know the attribute by this number.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<bool> darkTitleBarWanted() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value == 0;
}

void applyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = darkTitleBarWanted();
    if (!dark) return;
    const BOOL on = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &on, sizeof on);
}

} // namespace movani
