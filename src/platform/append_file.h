#pragma once

#include <string>
#include <string_view>

namespace spinwatch::platform {

// Adds `contents` to the end of the file at `path`, creating it when it is
// missing, and hands the bytes to the system before returning: what was
// appended outlives a crash of the program. Nothing before the end is
// touched. A link that rewrite_file() refuses to follow is refused here too.
// Throws std::system_error naming the path on any failure.
void append_to_file(const std::string& path, std::string_view contents);

}  // namespace spinwatch::platform
