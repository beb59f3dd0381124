/*
 * Turns each track's stamp into a time on one never-decreasing line, tying a connection's stream
 * clock to that line at its first clocked track.
 */
#include "output/broadcast_clock.h"

#include <algorithm>

namespace spinwatch::output {

using std::chrono::nanoseconds;

nanoseconds BroadcastClock::place(const TrackStamp& stamp) {
  if (!started_) {
    started_ = true;
    origin_ = stamp.arrival;
  }
  const nanoseconds arrived =
      std::max(std::chrono::duration_cast<nanoseconds>(stamp.arrival - origin_), nanoseconds(0));
  nanoseconds offset = arrived;
  if (stamp.stream_position) {
    if (anchored_connection_ != stamp.connection) {
      anchored_connection_ = stamp.connection;
      // With last_ at 90 s, arrival at 80 s and position 5 s, the anchor is 85 s and the track
      // lands at 90 s.
      anchor_ = std::max(arrived, last_) - *stamp.stream_position;
    }
    offset = anchor_ + *stamp.stream_position;
  }
  last_ = std::max(offset, last_);
  return last_;
}

}  // namespace spinwatch::output
