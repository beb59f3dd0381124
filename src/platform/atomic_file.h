#pragma once

#include <string>
#include <string_view>

namespace spinwatch::platform {

// Makes `contents`, bytes as they are, the whole contents of the file at
// `path`, in one of two ways:
//
// - Replaced: a regular file that has one name, and whose owner, group and
//   permissions the new file can be given, in a directory where a temporary
//   file can be made; and a path where nothing exists yet. The text goes to a
//   temporary file first, which then takes the file's name in one step, so a
//   reader sees either the old contents or the new, never an empty or partial
//   file. A new file gets the permissions any newly created file would.
// - Written in place, emptied first where it is a regular file: everything
//   else, such as a pipe, a device, a file with a second name (which then
//   shows the new text too), a file that belongs to someone else, a directory
//   that cannot take a temporary file, or the file that the console output
//   goes to. On Windows also a file that another program holds open without
//   sharing its deletion, once replacing it has been tried again for half a
//   second, where that program shares writing.
//
// The file is opened by its path, so the system follows symbolic links with
// its own protections; whatever is then replaced is what was opened. A link
// that belongs to another user, in a directory that everyone may write and
// only owners may delete from (a shared temporary directory), is refused.
//
// Throws std::system_error naming the path on any failure; the temporary file
// never outlives the call. Throws Interrupted (platform/interrupt.h) when an
// interrupt comes while waiting to write to a pipe or device that is full.
void rewrite_file(const std::string& path, std::string_view contents);

// Throws std::system_error, as rewrite_file() does, when `path` is a link
// that rewrite_file() refuses to follow; does nothing otherwise. For code that
// opens the path by other means.
void refuse_planted_link(const std::string& path);

}  // namespace spinwatch::platform
