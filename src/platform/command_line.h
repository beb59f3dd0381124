#pragma once

#include <string>

namespace spinwatch::platform {

// `word` written so that this system's command line hands it to a program
// unchanged: left as it is where it holds only characters that no shell there
// treats specially, else quoted. POSIX: in single quotes, as every POSIX shell
// reads them. Windows: in double quotes with the C runtime's backslash rules,
// which the command prompt and PowerShell both pass through (a `%`, `$` or
// backtick in it may still mean something to one of them, which no quoting
// prevents in both; Windows paths hold no double quote).
std::string quote_argument(const std::string& word);

}  // namespace spinwatch::platform
