// The program's arguments as Windows gives them: the command line split by CommandLineToArgvW,
// the program path dropped, each argument turned from UTF-16 into UTF-8.
#pragma once

#include <string>
#include <vector>

namespace movani {

// Empty when the command line cannot be split. Text that is not valid UTF-16 (a lone surrogate)
// comes out with U+FFFD in its place.
std::vector<std::string> commandLineArguments(const wchar_t* commandLine);

// The same for this process (GetCommandLineW).
std::vector<std::string> processArguments();

} // namespace movani
