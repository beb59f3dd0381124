#include "platform/command_line.h"

#include <cstddef>
#include <string_view>

namespace spinwatch::platform {
namespace {

// Fewer than on POSIX: `@` and `,` mean something to PowerShell, `%` and `=`
// to the command prompt.
bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("+-./:\\_").find(c) != std::string_view::npos;
}

}  // namespace

// The C runtime splits a command line at spaces outside double quotes; inside
// them, backslashes are literal except before a double quote, where each pair
// stands for one backslash and an odd one escapes the quote.
std::string quote_argument(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && is_plain(c);
  if (plain) return word;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, '\\');  // before the closing quote
  return quoted + "\"";
}

}  // namespace spinwatch::platform
