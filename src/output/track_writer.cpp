#include "output/track_writer.h"

#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lang/value.h"
#include "output/render_fault.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/interrupt_check.h"
#include "platform/process.h"
#include "text/html_unescape.h"
#include "text/visible_controls.h"

namespace spinwatch::output {
namespace {

// Ctrl-C ends a long template preparation or an endless render at once,
// with platform::Interrupted.
constexpr void (*ENDS_ON_CTRL_C)() = platform::interrupt::throw_if_pending;

std::optional<std::size_t> history_bound(bool append, std::optional<std::int64_t> max_tracks,
                                         std::ostream& out) {
  if (!append) return 1;
  if (!max_tracks) return std::nullopt;
  if (*max_tracks <= 0) {
    // A bound must be a positive count; the kindest reading of "0" is no limit.
    out << fmt::format(
               "The maximum number of tracks must be at least 1, not {}; keeping every track.",
               *max_tracks)
        << std::endl;
    return std::nullopt;
  }
  return static_cast<std::size_t>(*max_tracks);
}

std::string_view field_text(const TrackRecord& record, std::string_view name) {
  const std::string* value = record.find(name);
  return value ? std::string_view(*value) : std::string_view();
}

lang::Value field_value(const TrackRecord& record, std::string_view name) {
  return lang::Value::str(std::string(field_text(record, name)));
}

// What a template sees as `tracks`: new containers at every render, so that
// nothing a template does to them reaches the history.
lang::Value tracks_value(const TrackHistory& history) {
  std::vector<lang::Value> records;
  records.reserve(history.size());
  platform::interrupt::Every check_interrupt;
  for (const TrackRecord& record : history) {
    std::vector<std::pair<lang::Value, lang::Value>> fields;
    fields.reserve(record.size());
    for (const auto& [name, value] : record) {
      check_interrupt();
      fields.emplace_back(lang::Value::str(name), lang::Value::str(value));
    }
    records.push_back(lang::Value::dict(std::move(fields)));
  }
  return lang::Value::list(std::move(records));
}

}  // namespace

TrackWriter::TrackWriter(OutputOptions options, std::ostream& out, TrackAccepted accepted)
    : out_(out),
      quiet_(options.quiet),
      outfile_(std::move(options.outfile)),
      append_(options.append),
      tracks_(history_bound(options.append, options.max_tracks, out)),
      template_name_(template_text_name(options.template_name)),
      written_text_(std::make_shared<const std::string>()),
      accepted_(std::move(accepted)) {
  try {
    output_format_.emplace(std::move(options.output_format), ENDS_ON_CTRL_C);
  } catch (const template_::TemplateError&) {
    _print("Error encountered while trying to parse output format.");
    output_format_.emplace(OUTPUT_FORMAT, ENDS_ON_CTRL_C);
  }
  if (options.template_) {
    try {
      template_.emplace(std::move(*options.template_), ENDS_ON_CTRL_C);
    } catch (const template_::TemplateError&) {
      _print("Error encountered while trying to parse template.");
    }
  }
  if (outfile_ && !outfile_->empty()) {
    try {
      _create_outfile();
    } catch (...) {
      // Whatever went wrong, file output stays on and tries again at every track.
      _print(fmt::format("Error encountered while trying to write to {}.", *outfile_));
      return;
    }
    if (template_) _write_start_page();
  }
}

void TrackWriter::_write_start_page() {
  // A browser shows the output file before the first track too, and an empty
  // file cannot ask to be reloaded: it gets the template rendered over no
  // tracks. A file with contents keeps them until the first track.
  if (!platform::is_empty_regular_file(*outfile_)) return;
  try {
    _to_file();
  } catch (const std::exception&) {
    // A template that needs a track (or cannot be written yet) reports that
    // at the first track, where every fault of a template shows.
  }
}

void TrackWriter::update(const MetadataList& metadata) {
  TrackRecord record(metadata);
  if (!record.contains("artist") && !record.contains("title")) return;
  tracks_.add(std::move(record));
  if (tracks_.dropped_for_memory() > 0 && !ceiling_reported_) {
    ceiling_reported_ = true;
    _print(fmt::format(
        "The track history has reached its limit of {} MiB; the oldest tracks leave it from now "
        "on.",
        TrackHistory::CEILING >> 20));
  }
  std::optional<std::string> text;
  try {
    if (!quiet_) _to_stdout();
    if (outfile_ && !outfile_->empty()) text = file_text();
  } catch (...) {
    // A track that cannot be rendered would fail every later write of the
    // history too: it goes, and the history is as it was.
    tracks_.take_back();
    throw;
  }
  // A failed write keeps the track (the next write may well succeed), and
  // whoever shows the history hears of it all the same.
  try {
    if (text) {
      platform::rewrite_file(*outfile_, *text);
      written_text_ = std::make_shared<const std::string>(std::move(*text));
    }
  } catch (...) {
    if (accepted_) accepted_(tracks_, written_text_);
    throw;
  }
  if (accepted_) accepted_(tracks_, written_text_);
}

std::string TrackWriter::_get_track_string(const TrackRecord& record) {
  return _render_track(field_value(record, "artist"), field_value(record, "title"));
}

std::string TrackWriter::_render_track(lang::Value artist, lang::Value title) {
  std::string rendered;
  try {
    rendered = output_format_->render({
        {"artist", std::move(artist)},
        {"title", std::move(title)},
    });
  } catch (const std::exception& failure) {
    throw RenderFault(FORMAT_TEXT_NAME, failure);
  }
  return text::html_unescape(rendered);
}

std::string TrackWriter::newest_track_string() {
  // One track, one line: line breaks and terminal controls that come with
  // the peer's values are shown, not obeyed. The file keeps them.
  const TrackRecord& newest = tracks_.newest();
  return _render_track(lang::Value::str(text::visible_controls(field_text(newest, "artist"))),
                       lang::Value::str(text::visible_controls(field_text(newest, "title"))));
}

void TrackWriter::_to_stdout() {
  const std::string line = newest_track_string();
  if (!line.empty()) _print(line);
}

void TrackWriter::_create_outfile() {
  platform::create_parent_directories(*outfile_);
  platform::touch(*outfile_);
  if (!platform::is_regular_file(*outfile_)) {
    _print(*outfile_ + " is a directory!");
    throw std::runtime_error(*outfile_ + " is not a regular file");
  }
}

std::string TrackWriter::file_text() {
  std::string text;
  if (template_) {
    try {
      text = template_->render({{"tracks", tracks_value(tracks_)}});
    } catch (const std::exception& failure) {
      throw RenderFault(template_name_, failure);
    }
  } else {
    bool first = true;
    for (const TrackRecord& record : tracks_) {
      if (!first) text += platform::LINE_SEPARATOR;
      text += _get_track_string(record);
      first = false;
    }
  }
  return text;
}

void TrackWriter::_to_file() {
  // The whole text first: a failing render must leave the file as it was.
  std::string text = file_text();
  platform::rewrite_file(*outfile_, text);
  written_text_ = std::make_shared<const std::string>(std::move(text));
}

void TrackWriter::_print(const std::string& line) { out_ << line << std::endl; }

}  // namespace spinwatch::output
