// The command line as the app receives it: split as Windows splits it, the program dropped,
// every argument in UTF-8.
#include <gtest/gtest.h>

#include "command_line_windows.h"

namespace movani {
namespace {

TEST(CommandLine, SplitLikeWindowsAndHandedOverInUtf8) {
    using Arguments = std::vector<std::string>;
    struct Case {
        const wchar_t* commandLine;
        Arguments arguments;
    };
    const Case cases[] = {
        {L"MovaniStation.exe", {}},
        {L"\"C:\\Program Files\\Movani\\MovaniStation.exe\" --demo", {"--demo"}},
        {L"MovaniStation.exe \"two words\" plain \"\"", {"two words", "plain", ""}},
        {L"MovaniStation.exe a\\\\\"b c\" d\\e", {"a\\b c", "d\\e"}},
        {L"MovaniStation.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
        // Naira sign, Yoruba with a combining accent, and a character beyond the first plane.
        {L"MovaniStation.exe \u20A6500 \u1ECC\u0300y\u1ECD \U0001F600",
         {"\xE2\x82\xA6"
          "500",
          "\xE1\xBB\x8C\xCC\x80y\xE1\xBB\x8D", "\xF0\x9F\x98\x80"}},
        // Not valid UTF-16: a lone surrogate becomes the replacement character.
        {L"MovaniStation.exe x\xD800y", {"x\xEF\xBF\xBDy"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandLineArguments(c.commandLine), c.arguments);
    }
}

TEST(CommandLine, ThisProcessDropsItsOwnPath) {
    // ctest starts the tests with a filter, the one argument there is.
    const std::vector<std::string> arguments = processArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back().rfind("--gtest_filter=", 0), 0u) << arguments.back();
    for (const std::string& argument : arguments) {
        EXPECT_EQ(argument.find("windows_parts_test"), std::string::npos);
    }
}

} // namespace
} // namespace movani
