#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "output/broadcast_clock.h"
#include "output/setlist.h"
#include "output/track_history.h"
#include "output/track_record.h"
#include "spinwatch/listener_options.h"
#include "spinwatch/metadata.h"
#include "template/template.h"

namespace spinwatch::output {

// Hears of each track that the writer accepted, once the track has joined the
// history and been written (also when writing the file failed, since the
// track stays): the history as it now stands, and the output file's text as
// last written (empty before the first write), shared rather than copied.
using TrackAccepted = std::function<void(const TrackHistory& tracks,
                                         const std::shared_ptr<const std::string>& written)>;

// Turns every accepted track into a console line and a rewrite of the output
// file. Messages and track lines go to `out`, one line each, flushed at once.
//
// Building the writer never fails: an empty format or template text, and an
// output file that cannot be prepared, are reported by one line each and
// replaced by a fallback. Faults in the texts themselves show at the first
// track, as failures of update(). With a template, an output file that is
// empty at start gets the template rendered over no tracks (a web page in it
// can then reload itself before the first track).
class TrackWriter {
 public:
  // `accepted`, when given, hears of every track the writer keeps.
  explicit TrackWriter(OutputOptions options = {}, std::ostream& out = std::cout,
                       TrackAccepted accepted = nullptr);

  // The writer's track callback. Ignores a header with neither an `artist`
  // nor a `title` field; otherwise places the track on the broadcast's time
  // line (`stamp`: when it came), gives it its time fields (time_fields.h),
  // appends it to the setlist, adds it to the history, prints its line unless
  // quiet, and rewrites the output file. A setlist or output file that cannot
  // be written is reported by a line ("Error encountered while trying to
  // write to PATH: REASON"), the record kept; a failing render is thrown
  // after the record has left the history again (so that it cannot fail
  // every later write), as a RenderFault that names the format or the
  // template file.
  void update(const MetadataList& metadata, const TrackStamp& stamp = {});

  // The newest track's line, as update() prints it (empty text prints
  // nothing): control characters in its values are shown visibly
  // (text/visible_controls.h), where the file gets the values unchanged.
  std::string newest_track_string();
  // The output file's text for the history as it stands: the template rendered
  // with `tracks`, or else every track string, one per line.
  std::string file_text();

  const TrackHistory& tracks() const { return tracks_; }
  // The text last written to the output file; empty before the first write.
  // Never null: what the overlay serves shares it.
  const std::shared_ptr<const std::string>& written_text() const { return written_text_; }
  // Whether a template makes the output file's text (given, and prepared);
  // otherwise the format does.
  bool renders_template() const { return template_.has_value(); }
  // The history bound in force: 1 without append.
  std::optional<std::size_t> max_tracks() const { return tracks_.bound(); }

 private:
  // Lets benchmarks fill a long history without rendering it at every step.
  friend class TrackWriterProbe;

  std::string _get_track_string(const TrackRecord& record);
  std::string _render_track(const TrackRecord& record, bool visible);
  void _to_setlist(const TrackRecord& record, std::chrono::nanoseconds offset,
                   std::chrono::system_clock::time_point started);
  void _to_stdout();
  void _create_outfile();
  void _write_start_page();
  void _to_file();
  void _print(const std::string& line);

  std::ostream& out_;
  bool quiet_;
  std::optional<std::string> outfile_;
  bool append_;
  TrackHistory tracks_;
  bool ceiling_reported_ = false;
  std::optional<template_::Template> output_format_;
  std::optional<template_::Template> template_;
  std::string template_name_;
  std::shared_ptr<const std::string> written_text_;
  TrackAccepted accepted_;
  BroadcastClock clock_;
  std::optional<Setlist> setlist_;
};

}  // namespace spinwatch::output
