#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace spinwatch {

// The (field name, value) pairs of one comment header (Vorbis, Opus or FLAC:
// all three use the Vorbis comment layout), in packet order, repeats
// included. Names are lower-cased and mapped (DATE gives "year", ...); values
// are the text after the first "=", unchanged. All text is UTF-8.
using MetadataList = std::vector<std::pair<std::string, std::string>>;

// Receives every MetadataList parsed from a stream. An exception thrown from a
// callback ends the connection it came from; serving goes on.
using TrackCallback = std::function<void(const MetadataList&)>;

}  // namespace spinwatch
