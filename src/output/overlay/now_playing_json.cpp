#include "output/overlay/now_playing_json.h"

#include "text/json_string.h"

namespace spinwatch::output::overlay {

std::string record_json(const TrackRecord& record) {
  // Room for the text as it is, so that a title of many megabytes is not
  // copied again as the text grows (escapes may still need more).
  std::size_t size = 2;
  for (const auto& [name, value] : record) size += name.size() + value.size() + 6;
  std::string out;
  out.reserve(size);
  out += '{';
  bool first = true;
  for (const auto& [name, value] : record) {
    if (!first) out += ',';
    first = false;
    text::append_json_string(out, name);
    out += ':';
    text::append_json_string(out, value);
  }
  out += '}';
  return out;
}

std::string now_playing_json(const TrackHistory& history) {
  std::string out = "{\"track\":";
  out += history.empty() ? std::string("null") : record_json(history.newest());
  out += ",\"tracks\":[";
  bool first = true;
  for (const TrackRecord& record : history) {
    if (!first) out += ',';
    first = false;
    out += record_json(record);
  }
  out += "]}";
  return out;
}

}  // namespace spinwatch::output::overlay
