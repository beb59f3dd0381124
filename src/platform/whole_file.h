#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace spinwatch::platform {

// Reads the file at `path` whole, as bytes. Throws std::system_error whose
// code says why when it cannot be opened or read, names a directory
// (std::errc::is_a_directory), or holds more than `max_size` bytes
// (std::errc::file_too_large; no more than that is read, so a device that
// never ends ends the read too). A FIFO is read until its writer closes it;
// that wait, and waiting for a writer to open it at all, end with Interrupted
// when SIGINT arrives (see platform/interrupt.h).
std::string read_file(const std::string& path, std::size_t max_size);

// read_file(), with nothing in place of a failure (Interrupted still passes).
std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_size);

}  // namespace spinwatch::platform
