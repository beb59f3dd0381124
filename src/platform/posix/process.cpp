/*
 * Copies the arguments as they come and leaves the console alone.
 */
#include "platform/process.h"

namespace spinwatch::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  // An argc of 0 skips nothing, so the range stays empty, not reversed.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void use_utf8_console() {}

bool console_closes_with_program() { return false; }

}  // namespace spinwatch::platform
