/*
 * Turns a typed path into the one the program will use, each step handing a new string to the
 * next. The order in typed_path matters: blanks go first so that quotes stand at the very ends,
 * and quotes go before the "~" is looked for, because expand_home tests the first character only.
 */
#include "cli/shell_words.h"

#include "platform/home_directory.h"

namespace spinwatch::cli {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string expand_home(const std::string& path, const std::optional<std::string>& home,
                        std::string_view separators) {
  if (!home || path.empty() || path[0] != '~') return path;
  // With "/" as separator and "/home/u" as home, "~/x" gives "/home/u/x", while "~bob/x" stays as
  // typed.
  if (path.size() > 1 && separators.find(path[1]) == std::string_view::npos) return path;
  return *home + path.substr(1);  // plain joining, as the shell does ("/" gives "//x")
}

std::string without_quotes(const std::string& text) {
  // The size test keeps a lone quote from counting as both ends of a pair.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

std::string typed_path(const std::string& answer) {
  return expand_home(platform::expand_environment(without_quotes(trim(answer))),
                     platform::home_directory(), platform::PATH_SEPARATORS);
}

std::string command_line_path(const std::string& path) {
  if (platform::SHELL_EXPANDS_PATHS) return path;
  return expand_home(path, platform::home_directory(), platform::PATH_SEPARATORS);
}

}  // namespace spinwatch::cli
