#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "output/track_record.h"

namespace spinwatch::output {

// The accepted tracks, oldest first, bounded by a positive count or not at all.
// Adding to a full history first drops the oldest record.
class TrackHistory {
 public:
  // Throws std::invalid_argument for a bound of 0.
  explicit TrackHistory(std::optional<std::size_t> bound = std::nullopt);

  void add(TrackRecord record);

  std::optional<std::size_t> bound() const { return bound_; }
  std::size_t size() const { return records_.size(); }
  // Records added since the start, dropped ones included.
  std::uint64_t added() const { return added_; }
  bool empty() const { return records_.empty(); }
  // The record added last; the history must not be empty.
  const TrackRecord& newest() const { return records_.back(); }

  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::optional<std::size_t> bound_;
  std::deque<TrackRecord> records_;
  std::uint64_t added_ = 0;
};

}  // namespace spinwatch::output
