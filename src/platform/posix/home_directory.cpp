#include "platform/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace spinwatch::platform {

std::optional<std::string> home_directory() {
  // A HOME that is set but empty is returned too.
  if (const char* home = std::getenv("HOME")) return std::string(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

}  // namespace spinwatch::platform

namespace spinwatch::platform {

// A POSIX shell expands $NAME itself; what reaches the program as typed is a
// name the user meant.
std::string expand_environment(const std::string& text) { return text; }

}  // namespace spinwatch::platform
