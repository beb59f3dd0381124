#include "cli/shell_words.h"

namespace spinwatch::cli {
namespace {

bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_quote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && is_plain(c);
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return quoted + "'";
}

std::string expand_home(const std::string& path, const std::optional<std::string>& home) {
  if (!home || !(path == "~" || path.starts_with("~/"))) return path;
  return *home + path.substr(1);  // plain joining, as the shell does ("/" gives "//x")
}

}  // namespace spinwatch::cli
