#pragma once

#include <string>

namespace spinwatch::platform {

// The file-system steps that prepare the output file before the first track.
// Paths are UTF-8. Each throws std::system_error (or
// std::filesystem::filesystem_error) naming the path when it fails.

// Creates the directory that is to hold `path`, with every missing directory
// above it; directories that exist are fine.
void create_parent_directories(const std::string& path);

// Sets the access and modification times of whatever exists at `path` to now,
// leaving its contents alone, or creates an empty file there.
void touch(const std::string& path);

// Whether `path` names a regular file, following symbolic links.
bool is_regular_file(const std::string& path);

// Whether `path` names a regular file that holds nothing, following symbolic links.
bool is_empty_regular_file(const std::string& path);

}  // namespace spinwatch::platform
