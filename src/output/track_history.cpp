/*
 * Keeps the newest records within a count and a memory ceiling. add() moves what no longer fits
 * from the front into dropped_, from which take_back() restores the earlier state. cost_ stays the
 * sum of cost_of() over the records held, so whatever moves a record in or out must adjust it.
 */
#include "output/track_history.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace spinwatch::output {

TrackHistory::TrackHistory(std::optional<std::size_t> bound, std::size_t ceiling)
    : bound_(bound), ceiling_(ceiling) {
  if (bound_ && *bound_ == 0) {
    throw std::invalid_argument(
        "a track history holds at least one track; use no bound for no limit");
  }
}

std::size_t TrackHistory::cost_of(const TrackRecord& record) {
  std::size_t cost = sizeof(TrackRecord);
  for (const auto& [name, value] : record) {
    cost += sizeof(TrackRecord::Field) + name.size() + value.size();
  }
  return std::max(cost, MIN_TRACK_COST);
}

void TrackHistory::add(TrackRecord record) {
  dropped_.clear();
  dropped_for_memory_before_ = dropped_for_memory_;
  if (bound_ && records_.size() == *bound_) drop_oldest();
  // Measured before the move below empties `record`.
  const std::size_t cost = cost_of(record);
  while (!records_.empty() && cost_ + cost > ceiling_) {
    drop_oldest();
    ++dropped_for_memory_;
  }
  records_.push_back(std::move(record));
  ++added_;
  cost_ += cost;
}

void TrackHistory::take_back() {
  cost_ -= cost_of(records_.back());
  records_.pop_back();
  // The last one dropped is the youngest, so going backwards and pushing to the front restores the
  // old order.
  while (!dropped_.empty()) {
    cost_ += cost_of(dropped_.back());
    records_.push_front(std::move(dropped_.back()));
    dropped_.pop_back();
  }
  dropped_for_memory_ = dropped_for_memory_before_;
  --added_;
}

void TrackHistory::drop_oldest() {
  cost_ -= cost_of(records_.front());
  dropped_.push_back(std::move(records_.front()));
  records_.pop_front();
}

}  // namespace spinwatch::output
