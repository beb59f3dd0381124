#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "spinwatch/metadata.h"

namespace spinwatch::output::overlay {

// What the writer hands over for one accepted track, in one post.
struct TrackUpdate {
  MetadataList fields;                     // the track record: one entry per field name
  std::optional<std::string> output_text;  // the output file's text now, when there is one
};

// The server thread's copy of what the writer keeps: the history under the
// writer's bound, the output file's text, and the texts served from them,
// built once per track and shared by every client that sends them.
class NowPlaying {
 public:
  using Text = std::shared_ptr<const std::string>;

  // `bound`: the writer's history bound (none: no limit; 0 is taken as 1);
  // `output_text`: the output file's text before the first track.
  explicit NowPlaying(std::optional<std::size_t> bound, std::string output_text = {});

  void add(TrackUpdate update);

  // The now-playing document (see now_playing_json.h).
  const Text& json() const { return json_; }
  // The document as one server-sent event with the track's sequence number as
  // its id; null before the first track.
  const Text& event() const { return event_; }
  // The output file's text as last handed over.
  const Text& output_text() const { return output_text_; }
  // Tracks added so far.
  std::uint64_t sequence() const { return sequence_; }

 private:
  std::optional<std::size_t> bound_;
  std::deque<MetadataList> history_;
  std::uint64_t sequence_ = 0;
  Text json_;
  Text event_;
  Text output_text_;
};

}  // namespace spinwatch::output::overlay
