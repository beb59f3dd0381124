#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spinwatch::platform {

// The platform's line separator, put between the tracks of the output file.
#ifdef _WIN32
inline constexpr std::string_view LINE_SEPARATOR = "\r\n";
#else
inline constexpr std::string_view LINE_SEPARATOR = "\n";
#endif

// The program's arguments as UTF-8, without the program's own name. On
// Windows they come from the wide-character command line: `argv` there is in
// the ANSI code page, which cannot hold every name.
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes a console show the program's UTF-8 output as it is (Windows: the
// console's output code page, put back at exit). Nothing elsewhere.
void use_utf8_console();

// True when the program's console window closes as the program ends and
// waits for input from it: on Windows, a program started by a double-click
// is the console's only process. Never elsewhere.
bool console_closes_with_program();

}  // namespace spinwatch::platform
