#pragma once

#include <deque>
#include <string>

#include "spinwatch/metadata.h"

namespace spinwatch::output::overlay {

// The now-playing document, one line of UTF-8 JSON:
//   {"track":{FIELDS}|null,"tracks":[{FIELDS},...]}
// `track` is the newest record, `tracks` the whole history, oldest first; each
// record is an object of its fields in their order. Every control character is
// escaped, so the text never holds a line end (an event's data stays one line).
std::string now_playing_json(const std::deque<MetadataList>& history);

}  // namespace spinwatch::output::overlay
