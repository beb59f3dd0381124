#pragma once

#include <string>
#include <string_view>

namespace spinwatch::platform {

// Replaces the whole contents of the file at `path` with `contents`, bytes as
// they are. The text goes to a temporary file in the same directory first,
// which then takes the file's name in one step (the old file leaves with the
// temporary name), so a reader sees either the old contents or the new, never
// an empty or partial file.
//
// - An existing file keeps its permission bits; a new one gets 0666 less the
//   umask, as any newly created file would.
// - A symbolic link is followed to the file it names, and that file is
//   replaced; the link stays as it is.
// - The directory is not created. On any failure the temporary file is
//   removed, the file keeps its old contents, and std::system_error is thrown.
void replace_file(const std::string& path, std::string_view contents);

}  // namespace spinwatch::platform
