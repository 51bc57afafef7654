/*
 * Turns a wide command line into UTF-8 strings that own their text, independent of the split
 * array.
 */
#include "command_line_windows.h"

#include <windows.h>

#include <shellapi.h>

namespace movani {
namespace {

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating null, so 0 is failure and 1 is empty text.
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    // Drops the written null: "abc" gives n = 4 and keeps 3 bytes.
    out.resize(static_cast<std::size_t>(n) - 1);
    return out;
}

} // namespace

std::vector<std::string> commandLineArguments(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (split == nullptr) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8(split[i]));
    // Pointers and texts share one block, freed once, after the copying.
    LocalFree(split);
    return arguments;
}

std::vector<std::string> processArguments() {
    return commandLineArguments(GetCommandLineW());
}

} // namespace movani
