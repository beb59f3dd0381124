#include "output/overlay/now_playing_json.h"

#include "text/json_string.h"

namespace spinwatch::output::overlay {
namespace {

void append_record(std::string& out, const TrackRecord& record) {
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
}

}  // namespace

void append_now_playing_json(std::string& out, const TrackHistory& history) {
  out += "{\"track\":";
  if (history.empty()) {
    out += "null";
  } else {
    append_record(out, history.newest());
  }
  out += ",\"tracks\":[";
  bool first = true;
  for (const TrackRecord& record : history) {
    if (!first) out += ',';
    first = false;
    append_record(out, record);
  }
  out += "]}";
}

std::string now_playing_json(const TrackHistory& history) {
  std::string out;
  append_now_playing_json(out, history);
  return out;
}

}  // namespace spinwatch::output::overlay
