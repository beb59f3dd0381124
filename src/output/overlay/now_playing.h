#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/track_history.h"

namespace spinwatch::output::overlay {

// A text that every client sending it shares: its bytes live as long as one
// holds them. A part of a larger text (the document inside its event) shares
// that text's bytes rather than copying them.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::shared_ptr<const std::string> whole)
      : owner_(std::move(whole)), view_(owner_ ? std::string_view(*owner_) : std::string_view()) {}
  explicit SharedText(std::string text)
      : SharedText(std::make_shared<const std::string>(std::move(text))) {}
  // The part of `whole` that starts at `start` and is `size` bytes long.
  SharedText(const SharedText& whole, std::size_t start, std::size_t size)
      : owner_(whole.owner_), view_(whole.view_.substr(start, size)) {}

  std::string_view view() const { return view_; }
  std::size_t size() const { return view_.size(); }
  explicit operator bool() const { return owner_ != nullptr; }

 private:
  std::shared_ptr<const std::string> owner_;
  std::string_view view_;
};

// What the serving thread hands over for one track that the writer accepted,
// in one post: the event made from the writer's history (the overlay keeps no
// history of its own), and the output file's text, shared with the writer.
struct TrackUpdate {
  std::uint64_t sequence = 0;                         // the writer's count of accepted tracks
  std::string event;                                  // "id: N\ndata: DOCUMENT\n\n"
  std::size_t document_start = 0, document_size = 0;  // where the document lies in it
  std::shared_ptr<const std::string> output_text;     // never null
};

// The update for the history as it now stands (see now_playing_json.h).
TrackUpdate track_update(const TrackHistory& history,
                         std::shared_ptr<const std::string> output_text);

// What the overlay serves, built once per track on the serving thread and
// shared by every client that sends it.
class NowPlaying {
 public:
  // `output_text`: the output file's text before the first track.
  explicit NowPlaying(std::shared_ptr<const std::string> output_text);

  void add(TrackUpdate update);

  // The now-playing document (see now_playing_json.h).
  const SharedText& json() const { return json_; }
  // The document as one server-sent event with the track's sequence number as
  // its id; empty before the first track.
  const SharedText& event() const { return event_; }
  // The output file's text as last handed over.
  const SharedText& output_text() const { return output_text_; }
  // The writer's count of accepted tracks at the last update.
  std::uint64_t sequence() const { return sequence_; }

 private:
  std::uint64_t sequence_ = 0;
  SharedText json_;
  SharedText event_;
  SharedText output_text_;
};

}  // namespace spinwatch::output::overlay
