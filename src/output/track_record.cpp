#include "output/track_record.h"

#include <algorithm>
#include <unordered_map>

#include "platform/interrupt_check.h"

namespace spinwatch::output {

TrackRecord::TrackRecord(const MetadataList& metadata) {
  // A peer decides how many names there are, so each one is found through an
  // index rather than a search of the fields so far. The index points into
  // `metadata`, which outlives it.
  std::unordered_map<std::string_view, std::size_t> index;
  platform::interrupt::Every check_interrupt;
  for (const auto& [name, value] : metadata) {
    check_interrupt();
    const auto [slot, added] = index.try_emplace(name, fields_.size());
    if (added) {
      fields_.emplace_back(name, value);
    } else {
      fields_[slot->second].second = value;
    }
  }
}

void TrackRecord::set(std::string_view name, std::string value) {
  auto found = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& field) { return field.first == name; });
  if (found != fields_.end()) {
    found->second = std::move(value);
  } else {
    fields_.emplace_back(std::string(name), std::move(value));
  }
}

const std::string* TrackRecord::find(std::string_view name) const {
  auto found = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& field) { return field.first == name; });
  return found == fields_.end() ? nullptr : &found->second;
}

}  // namespace spinwatch::output
