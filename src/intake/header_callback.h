#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "spinwatch/metadata.h"

namespace spinwatch::intake {

// Where a comment header lies: the connection of the run that brought it
// (numbered from 1), and its time from the start of that connection's stream
// by the stream's own clock (nothing when the stream gives none).
struct StreamPlace {
  std::uint64_t connection = 0;
  std::optional<std::chrono::nanoseconds> position;
};

class HeaderCallback;

// What a HeaderCallback can be made from.
template <typename F>
concept PlacedCallable =
    std::invocable<F&, const MetadataList&, const StreamPlace&> && !std::same_as<F, HeaderCallback>;
template <typename F>
concept ListCallable = std::invocable<F&, const MetadataList&> && !PlacedCallable<F>;

// A callback of the intake. Made from a TrackCallback, or any callable that
// takes a MetadataList alone, it receives the list and nothing else, as
// every public callback does; made from a callable that also takes a
// StreamPlace, it hears where the header lies too.
class HeaderCallback {
 public:
  using Placed = std::function<void(const MetadataList&, const StreamPlace&)>;

  HeaderCallback() = default;
  template <PlacedCallable F>
  HeaderCallback(F callback) : call_(std::move(callback)) {}
  template <ListCallable F>
  HeaderCallback(F callback) {
    TrackCallback track(std::move(callback));
    if (track) {
      call_ = [track = std::move(track)](const MetadataList& metadata, const StreamPlace&) {
        track(metadata);
      };
    }
  }

  explicit operator bool() const { return static_cast<bool>(call_); }
  // A header that no stream clock places (a title that came without a
  // stream, say) is reported with the default place.
  void operator()(const MetadataList& metadata, const StreamPlace& place = {}) const {
    call_(metadata, place);
  }

 private:
  Placed call_;
};

using CallbackList = std::vector<HeaderCallback>;

}  // namespace spinwatch::intake
