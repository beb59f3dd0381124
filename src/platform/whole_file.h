#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace spinwatch::platform {

// Reads the file at `path` whole, as bytes. Returns nothing when it cannot be
// opened or read, names a directory, or holds more than `max_size` bytes (no
// more than that is read, so a device that never ends ends the read too). A FIFO is read until its
// writer closes it; that wait, and waiting for a writer to open it at all, end with Interrupted
// when SIGINT arrives (see platform/interrupt.h).
std::optional<std::string> read_whole_file(const std::string& path, std::size_t max_size);

}  // namespace spinwatch::platform
