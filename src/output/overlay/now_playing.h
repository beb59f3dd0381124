#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/track_history.h"

namespace spinwatch::output::overlay {

// A text that every client sending it shares: its bytes live as long as one
// holds them.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
  explicit SharedText(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  std::shared_ptr<const std::string> text_;
};

// A text sent as the pieces it is made of, one after the other. The
// now-playing document is glue and one piece per record, so that every event
// shares each record's text with the events before it.
using Pieces = std::vector<SharedText>;

std::size_t size_of(const Pieces& pieces);

// What the serving thread hands over for one track that the writer accepted,
// in one post: the document made from the writer's history (the overlay keeps
// no history of its own) and the output file's text, shared with the writer.
struct TrackUpdate {
  std::uint64_t sequence = 0;  // the writer's count of accepted tracks
  Pieces document;
  SharedText output_text;
};

// Makes the updates, on the serving thread. It keeps each record's text while
// the record is in the writer's history, so that a track costs the text of
// that track alone, however long the history.
class UpdateMaker {
 public:
  TrackUpdate make(const TrackHistory& history, std::shared_ptr<const std::string> output_text);

 private:
  std::deque<SharedText> records_;  // the history's records as JSON, oldest first
  std::uint64_t first_ = 1;         // the accepted number of the first of them
};

// What the overlay serves, as the last update left it, shared by every client
// that sends it.
class NowPlaying {
 public:
  // `output_text`: the output file's text before the first track.
  explicit NowPlaying(std::shared_ptr<const std::string> output_text);

  void add(TrackUpdate update);

  // The now-playing document (see now_playing_json.h).
  const Pieces& json() const { return json_; }
  // The document as one server-sent event with the track's sequence number as
  // its id; empty before the first track.
  const Pieces& event() const { return event_; }
  // The output file's text as last handed over.
  const SharedText& output_text() const { return output_text_; }
  // The writer's count of accepted tracks at the last update.
  std::uint64_t sequence() const { return sequence_; }

 private:
  std::uint64_t sequence_ = 0;
  Pieces json_;
  Pieces event_;
  SharedText output_text_;
};

}  // namespace spinwatch::output::overlay
