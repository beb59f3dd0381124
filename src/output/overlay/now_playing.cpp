#include "output/overlay/now_playing.h"

#include <utility>

#include "output/overlay/now_playing_json.h"

namespace spinwatch::output::overlay {

TrackUpdate track_update(const TrackHistory& history,
                         std::shared_ptr<const std::string> output_text) {
  TrackUpdate update;
  update.sequence = history.added();
  update.output_text = std::move(output_text);
  // The document is written straight into its event, in room reserved for
  // the history's text and the newest track's again: one copy, not two.
  update.event.reserve(history.cost() +
                       (history.empty() ? 0 : TrackHistory::cost_of(history.newest())) + 64);
  update.event.append("id: ").append(std::to_string(update.sequence)).append("\ndata: ");
  update.document_start = update.event.size();
  append_now_playing_json(update.event, history);
  update.document_size = update.event.size() - update.document_start;
  // The JSON escapes every line end, so the whole document is one data line.
  update.event += "\n\n";
  return update;
}

NowPlaying::NowPlaying(std::shared_ptr<const std::string> output_text)
    : json_(now_playing_json(TrackHistory())), output_text_(std::move(output_text)) {}

void NowPlaying::add(TrackUpdate update) {
  sequence_ = update.sequence;
  event_ = SharedText(std::move(update.event));
  json_ = SharedText(event_, update.document_start, update.document_size);
  output_text_ = SharedText(std::move(update.output_text));
}

}  // namespace spinwatch::output::overlay
