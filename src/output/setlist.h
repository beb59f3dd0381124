#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "output/track_record.h"

namespace spinwatch::output {

// The set as it is played, with the time each track started, appended to a
// file one track at a time and handed to the system at once, never replaced:
// a crash loses nothing. One line per track, "M:SS Artist - Title" ("H:MM:SS"
// from one hour on), so that the file can be pasted as video chapters; a CUE
// sheet instead when the file's name ends in ".cue". A run that finds the file
// holding something starts a new list after a blank line (in a CUE sheet, a
// new FILE entry whose track numbers go on from the last one).
class Setlist {
 public:
  explicit Setlist(std::string path);

  // Appends one track, `offset` into the broadcast, that started at `started`
  // (the machine's local time, for the CUE sheet's date). Throws
  // std::system_error when the file cannot be written; the next track tries
  // again.
  void add(const TrackRecord& record, std::chrono::nanoseconds offset,
           std::chrono::system_clock::time_point started);

  const std::string& path() const { return path_; }

  // The name of the recording that a CUE sheet at `path` refers to: its own
  // name, with ".wav" in place of ".cue".
  static std::string recording_name(const std::string& path);

 private:
  // What goes before this run's first track: the separator from an earlier
  // list and, for a CUE sheet, its header.
  std::string _start_text(std::chrono::system_clock::time_point started);
  std::string _line(const TrackRecord& record, std::chrono::nanoseconds offset) const;
  std::string _cue_entry(const TrackRecord& record, std::chrono::nanoseconds offset) const;

  std::string path_;
  bool cue_;
  bool started_ = false;
  std::uint64_t track_number_ = 0;  // of the last CUE entry written
};

}  // namespace spinwatch::output
