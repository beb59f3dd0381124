/*
 * Passes each path unchanged to the platform layer's function of the same name, adding no checks
 * of its own.
 */
#include "output/output_file.h"

#include "platform/file_system.h"

namespace spinwatch::output {

void create_parent_directories(const std::string& path) {
  platform::create_parent_directories(path);
}

void touch(const std::string& path) { platform::touch(path); }

bool is_regular_file(const std::string& path) { return platform::is_regular_file(path); }

}  // namespace spinwatch::output
