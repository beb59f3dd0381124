#include "output/track_history.h"

#include <stdexcept>
#include <utility>

namespace spinwatch::output {

TrackHistory::TrackHistory(std::optional<std::size_t> bound) : bound_(bound) {
  if (bound_ && *bound_ == 0) {
    throw std::invalid_argument(
        "a track history holds at least one track; use no bound for no limit");
  }
}

void TrackHistory::add(TrackRecord record) {
  if (bound_ && records_.size() == *bound_) records_.pop_front();
  records_.push_back(std::move(record));
  ++added_;
}

}  // namespace spinwatch::output
