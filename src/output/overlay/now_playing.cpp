#include "output/overlay/now_playing.h"

#include <utility>

#include "output/overlay/now_playing_json.h"

namespace spinwatch::output::overlay {
namespace {

// The document's own punctuation, made once and shared by every document.
struct Glue {
  SharedText start{std::string("{\"track\":")};
  SharedText null{std::string("null")};
  SharedText tracks{std::string(",\"tracks\":[")};
  SharedText comma{std::string(",")};
  SharedText end{std::string("]}")};
  SharedText end_of_event{std::string("\n\n")};
};

const Glue& glue() {
  static const Glue instance;
  return instance;
}

}  // namespace

std::size_t size_of(const Pieces& pieces) {
  std::size_t size = 0;
  for (const SharedText& piece : pieces) size += piece.size();
  return size;
}

TrackUpdate UpdateMaker::make(const TrackHistory& history,
                              std::shared_ptr<const std::string> output_text) {
  // The history holds the newest accepted tracks: drop the texts of those it
  // let go, then make the texts of those it gained.
  const std::uint64_t first = history.added() - history.size() + 1;
  while (!records_.empty() && first_ < first) {
    records_.pop_front();
    ++first_;
  }
  if (records_.empty()) first_ = first;
  auto record = history.begin() + static_cast<std::ptrdiff_t>(records_.size());
  for (; record != history.end(); ++record) records_.push_back(SharedText(record_json(*record)));

  TrackUpdate update;
  update.sequence = history.added();
  update.output_text = SharedText(std::move(output_text));
  const Glue& g = glue();
  Pieces& doc = update.document;
  doc.reserve(2 * records_.size() + 4);
  doc.push_back(g.start);
  doc.push_back(records_.empty() ? g.null : records_.back());
  doc.push_back(g.tracks);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (i > 0) doc.push_back(g.comma);
    doc.push_back(records_[i]);
  }
  doc.push_back(g.end);
  return update;
}

NowPlaying::NowPlaying(std::shared_ptr<const std::string> output_text)
    : json_{SharedText(now_playing_json(TrackHistory()))}, output_text_(std::move(output_text)) {}

void NowPlaying::add(TrackUpdate update) {
  sequence_ = update.sequence;
  json_ = std::move(update.document);
  // The JSON escapes every line end, so the whole document is one data line.
  event_.clear();
  event_.reserve(json_.size() + 2);
  event_.push_back(SharedText("id: " + std::to_string(sequence_) + "\ndata: "));
  event_.insert(event_.end(), json_.begin(), json_.end());
  event_.push_back(glue().end_of_event);
  output_text_ = std::move(update.output_text);
}

}  // namespace spinwatch::output::overlay
