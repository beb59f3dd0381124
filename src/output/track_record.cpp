#include "output/track_record.h"

#include <algorithm>

namespace spinwatch::output {

TrackRecord::TrackRecord(const MetadataList& metadata) {
  // A comment header holds a handful of fields, so a linear search is the
  // quickest map there is.
  for (const auto& field_in : metadata) {
    const std::string& name = field_in.first;
    const std::string& value = field_in.second;
    auto found = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& field) { return field.first == name; });
    if (found == fields_.end()) {
      fields_.emplace_back(name, value);
    } else {
      found->second = value;
    }
  }
}

const std::string* TrackRecord::find(std::string_view name) const {
  auto found = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& field) { return field.first == name; });
  return found == fields_.end() ? nullptr : &found->second;
}

}  // namespace spinwatch::output
