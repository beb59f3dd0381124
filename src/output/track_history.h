#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "output/track_record.h"

namespace spinwatch::output {

// The accepted tracks, oldest first, bounded by a positive count or not at all,
// and always by memory. Adding to a full history first drops the oldest record.
//
// The memory ceiling is what keeps a peer from filling memory with tracks: a
// comment header can hold 16 MiB, and every track is kept. Each record counts
// its text and bookkeeping, and at least MIN_TRACK_COST, so the history holds
// at most CEILING / MIN_TRACK_COST tracks (8,192) and rendering it at every
// track stays quick. A real night's set of a few hundred tracks is far below.
// The newest record is always kept, even when it alone is larger.
class TrackHistory {
 public:
  static constexpr std::size_t CEILING = 32u << 20;
  static constexpr std::size_t MIN_TRACK_COST = 4096;

  // Throws std::invalid_argument for a bound of 0.
  explicit TrackHistory(std::optional<std::size_t> bound = std::nullopt,
                        std::size_t ceiling = CEILING);

  void add(TrackRecord record);
  // Undoes the last add(): the newest record goes, and the records that add()
  // dropped to make room come back. Only valid right after add().
  void take_back();

  std::optional<std::size_t> bound() const { return bound_; }
  std::size_t size() const { return records_.size(); }
  // Records added since the start, dropped ones included (one taken back is
  // not).
  std::uint64_t added() const { return added_; }
  bool empty() const { return records_.empty(); }
  // The record added last; the history must not be empty.
  const TrackRecord& newest() const { return records_.back(); }
  // What the records count against the ceiling.
  std::size_t cost() const { return cost_; }
  // How many records have left to keep the history under its ceiling.
  std::size_t dropped_for_memory() const { return dropped_for_memory_; }

  static std::size_t cost_of(const TrackRecord& record);

  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  void drop_oldest();

  std::optional<std::size_t> bound_;
  std::size_t ceiling_;
  std::deque<TrackRecord> records_;
  std::uint64_t added_ = 0;
  std::size_t cost_ = 0;
  std::size_t dropped_for_memory_ = 0;
  // What the last add() dropped, oldest first, for take_back().
  std::deque<TrackRecord> dropped_;
  std::size_t dropped_for_memory_before_ = 0;
};

}  // namespace spinwatch::output
