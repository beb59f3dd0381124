#pragma once

#include <string>

#include "output/track_history.h"
#include "output/track_record.h"

namespace spinwatch::output::overlay {

// The now-playing document for the writer's history, one line of UTF-8 JSON:
//   {"track":{FIELDS}|null,"tracks":[{FIELDS},...]}
// `track` is the newest record, `tracks` the whole history, oldest first; each
// record is an object of its fields in their order, the writer's time fields
// (Offset, OffsetSeconds, Started) last. Every control character is
// escaped, so the text never holds a line end (an event's data stays one line).
std::string now_playing_json(const TrackHistory& history);

// One record's object in that document.
std::string record_json(const TrackRecord& record);

}  // namespace spinwatch::output::overlay
