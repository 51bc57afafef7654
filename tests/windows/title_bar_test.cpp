// The title bar's theme from the registry value Windows keeps, set for each case with reg.exe.
#include <gtest/gtest.h>

#include "support.h"
#include "title_bar_windows.h"

namespace movani {
namespace {

const std::wstring kKey =
    L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

TEST(TitleBarTheme, FollowsAppsUseLightThemeAndIgnoresWhatItCannotRead) {
    struct Case {
        const char* what;
        std::wstring set; // reg.exe arguments after the key; empty deletes the value
        std::optional<bool> dark;
    };
    const Case cases[] = {
        {"dark apps", L"/v AppsUseLightTheme /t REG_DWORD /d 0 /f", true},
        {"light apps", L"/v AppsUseLightTheme /t REG_DWORD /d 1 /f", false},
        {"any other number is light", L"/v AppsUseLightTheme /t REG_DWORD /d 7 /f", false},
        {"text is not a setting", L"/v AppsUseLightTheme /t REG_SZ /d 0 /f", std::nullopt},
        {"no value", L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring command =
            c.set.empty() ? L"reg.exe delete \"" + kKey + L"\" /v AppsUseLightTheme /f"
                          : L"reg.exe add \"" + kKey + L"\" " + c.set;
        const int code = test::run(command);
        if (!c.set.empty()) {
            ASSERT_EQ(code, 0);
        }
        EXPECT_EQ(darkTitleBarWanted(), c.dark);
        // Without a window Windows refuses the attribute; the call must still return quietly.
        applyTitleBarTheme(nullptr);
    }
}

} // namespace
} // namespace movani
