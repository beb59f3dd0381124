#pragma once

namespace spinwatch::output {

// The writer's own fields of an accepted track, after those of its comment
// header, seen by templates and the overlay like any other. Comment field
// names are always lower case, so a name with a capital letter can never be
// one of them.
inline constexpr const char* OFFSET_FIELD = "Offset";                 // "M:SS", "H:MM:SS"
inline constexpr const char* OFFSET_SECONDS_FIELD = "OffsetSeconds";  // "65.500"
inline constexpr const char* STARTED_FIELD = "Started";  // ISO 8601, local time with its offset

}  // namespace spinwatch::output
