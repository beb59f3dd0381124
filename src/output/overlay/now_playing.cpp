#include "output/overlay/now_playing.h"

#include <fmt/format.h>

#include <utility>

#include "output/overlay/now_playing_json.h"

namespace spinwatch::output::overlay {

NowPlaying::NowPlaying(std::optional<std::size_t> bound, std::string output_text)
    : bound_(bound),
      json_(std::make_shared<const std::string>(now_playing_json(history_))),
      output_text_(std::make_shared<const std::string>(std::move(output_text))) {
  if (bound_ && *bound_ == 0) bound_ = 1;
}

void NowPlaying::add(TrackUpdate update) {
  if (bound_ && history_.size() == *bound_) history_.pop_front();
  history_.push_back(std::move(update.fields));
  ++sequence_;
  std::string json = now_playing_json(history_);
  // The JSON escapes every line end, so the whole document is one data line.
  event_ =
      std::make_shared<const std::string>(fmt::format("id: {}\ndata: {}\n\n", sequence_, json));
  json_ = std::make_shared<const std::string>(std::move(json));
  if (update.output_text)
    output_text_ = std::make_shared<const std::string>(std::move(*update.output_text));
}

}  // namespace spinwatch::output::overlay
