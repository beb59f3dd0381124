#include "cli/shell_words.h"

namespace spinwatch::cli {

std::string expand_home(const std::string& path, const std::optional<std::string>& home) {
  if (!home || !(path == "~" || path.starts_with("~/"))) return path;
  return *home + path.substr(1);  // plain joining, as the shell does ("/" gives "//x")
}

}  // namespace spinwatch::cli
