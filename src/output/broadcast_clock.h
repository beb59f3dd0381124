#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace spinwatch::output {

// What the intake knows of when a track came: the connection of the run that
// brought it, its time by that connection's stream clock when the stream has
// one, and when it arrived. The default is a track arriving now without a
// stream clock.
struct TrackStamp {
  std::uint64_t connection = 0;
  std::optional<std::chrono::nanoseconds> stream_position;
  std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
};

// Places the tracks of a run on one time line, the broadcast's, which starts
// with the first track placed (at 0). Within a connection whose stream has a
// clock, a track lies where that clock says, measured from the connection's
// first track; that track, like every track without a stream clock, lies
// where its arrival says. A track never lies before the one placed before
// it: a stream sent faster than it plays must not put the next connection's
// tracks back in time.
class BroadcastClock {
 public:
  std::chrono::nanoseconds place(const TrackStamp& stamp);

 private:
  bool started_ = false;
  std::chrono::steady_clock::time_point origin_;
  std::chrono::nanoseconds last_{0};
  // The connection whose stream clock places tracks now, and the broadcast
  // time of its stream's start.
  std::optional<std::uint64_t> anchored_connection_;
  std::chrono::nanoseconds anchor_{0};
};

}  // namespace spinwatch::output
