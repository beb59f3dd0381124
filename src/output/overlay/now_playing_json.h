#pragma once

#include <string>

#include "output/track_history.h"

namespace spinwatch::output::overlay {

// Appends the now-playing document for the writer's history, one line of
// UTF-8 JSON:
//   {"track":{FIELDS}|null,"tracks":[{FIELDS},...]}
// `track` is the newest record, `tracks` the whole history, oldest first; each
// record is an object of its fields in their order. Every control character is
// escaped, so the text never holds a line end (an event's data stays one line).
void append_now_playing_json(std::string& out, const TrackHistory& history);

std::string now_playing_json(const TrackHistory& history);

}  // namespace spinwatch::output::overlay
