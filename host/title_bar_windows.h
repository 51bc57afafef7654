// The window's title bar follows the Windows setting for apps: light or dark.
#pragma once

#include <optional>

#include <windows.h>

namespace movani {

// The title bar Windows should draw, from "AppsUseLightTheme" under the current user's
// Personalize key: dark when the value is 0, light for any other number. None when the value
// cannot be read as a DWORD (absent, another type): the title bar is then left as it is.
std::optional<bool> darkTitleBarWanted();

// Sets DWMWA_USE_IMMERSIVE_DARK_MODE (20) on `window` from the setting; nothing when it cannot be
// read. Called once the window exists and again on WM_DWMCOLORIZATIONCOLORCHANGED.
void applyTitleBarTheme(HWND window);

} // namespace movani
