#pragma once

namespace spinwatch {

// The version text shown by `spinwatch -v` and offered to library users.
inline constexpr const char* VERSION = "1.0.0";

}  // namespace spinwatch
