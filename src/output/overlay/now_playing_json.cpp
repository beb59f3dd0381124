#include "output/overlay/now_playing_json.h"

#include "lang/lib/json_text.h"

namespace spinwatch::output::overlay {
namespace {

void append_record(std::string& out, const MetadataList& record) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : record) {
    if (!first) out += ',';
    first = false;
    lang::lib::append_json_string(out, name);
    out += ':';
    lang::lib::append_json_string(out, value);
  }
  out += '}';
}

}  // namespace

std::string now_playing_json(const std::deque<MetadataList>& history) {
  std::string out = "{\"track\":";
  if (history.empty()) {
    out += "null";
  } else {
    append_record(out, history.back());
  }
  out += ",\"tracks\":[";
  bool first = true;
  for (const MetadataList& record : history) {
    if (!first) out += ',';
    first = false;
    append_record(out, record);
  }
  out += "]}";
  return out;
}

}  // namespace spinwatch::output::overlay
