#include "output/track_writer.h"

#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lang/value.h"
#include "output/render_fault.h"
#include "output/time_fields.h"
#include "output/time_text.h"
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
  if (options.setlist && !options.setlist->empty()) {
    setlist_.emplace(*options.setlist);
    try {
      platform::create_parent_directories(*options.setlist);
    } catch (...) {
      // Every track tries again, and says so when it fails.
      _print(fmt::format("Error encountered while trying to write to {}.", *options.setlist));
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

void TrackWriter::update(const MetadataList& metadata, const TrackStamp& stamp) {
  TrackRecord record(metadata);
  if (!record.contains("artist") && !record.contains("title")) return;
  const std::chrono::nanoseconds offset = clock_.place(stamp);
  record.set(OFFSET_FIELD, offset_text(offset));
  record.set(OFFSET_SECONDS_FIELD, offset_seconds_text(offset));
  record.set(STARTED_FIELD, local_time_text(stamp.wall));
  // First, and whatever the templates make of the track: the setlist is what
  // went on air.
  if (setlist_) _to_setlist(record, offset, stamp.wall);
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
  // A file that cannot be written (another program holding it, a full disk)
  // costs neither the track, which stays for the next write, nor the DJ's
  // broadcast: it is reported, as the setlist's failures are, and the stream
  // goes on. Whoever shows the history hears of the track all the same.
  if (text) {
    try {
      platform::rewrite_file(*outfile_, *text);
      written_text_ = std::make_shared<const std::string>(std::move(*text));
    } catch (const std::exception& failure) {
      _print(fmt::format("Error encountered while trying to write to {}: {}", *outfile_,
                         failure.what()));
    }
  }
  if (accepted_) accepted_(tracks_, written_text_);
}

void TrackWriter::_to_setlist(const TrackRecord& record, std::chrono::nanoseconds offset,
                              std::chrono::system_clock::time_point started) {
  try {
    setlist_->add(record, offset, started);
  } catch (const std::exception& failure) {
    // The broadcast goes on: the next track tries again.
    _print(fmt::format("Error encountered while trying to write to {}: {}", setlist_->path(),
                       failure.what()));
  }
}

std::string TrackWriter::_get_track_string(const TrackRecord& record) {
  return _render_track(record, false);
}

// The format sees the track's artist and title, and its times by the names
// that templates see them by.
std::string TrackWriter::_render_track(const TrackRecord& record, bool visible) {
  const auto value = [&](std::string_view name) {
    return visible ? lang::Value::str(text::visible_controls(field_text(record, name)))
                   : field_value(record, name);
  };
  std::string rendered;
  try {
    rendered = output_format_->render({
        {"artist", value("artist")},
        {"title", value("title")},
        {OFFSET_FIELD, field_value(record, OFFSET_FIELD)},
        {OFFSET_SECONDS_FIELD, field_value(record, OFFSET_SECONDS_FIELD)},
        {STARTED_FIELD, field_value(record, STARTED_FIELD)},
    });
  } catch (const std::exception& failure) {
    throw RenderFault(FORMAT_TEXT_NAME, failure);
  }
  return text::html_unescape(rendered);
}

std::string TrackWriter::newest_track_string() {
  // One track, one line: line breaks and terminal controls that come with
  // the peer's values are shown, not obeyed. The file keeps them.
  return _render_track(tracks_.newest(), true);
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
