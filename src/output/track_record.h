#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spinwatch/metadata.h"

namespace spinwatch::output {

// The fields of one track, made from the MetadataList of one comment header:
// one entry per distinct field name, in the order in which each name first
// occurs, holding the value of the last pair with that name.
class TrackRecord {
 public:
  using Field = std::pair<std::string, std::string>;

  TrackRecord() = default;
  explicit TrackRecord(const MetadataList& metadata);

  // Gives the field `name` this value: in its place when the record holds it
  // already, else after the others.
  void set(std::string_view name, std::string value);

  // The value of the field, or nullptr when the record has no such field.
  const std::string* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  const std::vector<Field>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

  friend bool operator==(const TrackRecord&, const TrackRecord&) = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace spinwatch::output
