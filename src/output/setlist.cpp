#include "output/setlist.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "output/time_text.h"
#include "platform/append_file.h"
#include "platform/whole_file.h"
#include "text/visible_controls.h"

namespace spinwatch::output {
namespace {

// More than any setlist holds; a larger file is left unread and gets a new
// list all the same.
constexpr std::size_t MAX_EARLIER_LIST = 16u << 20;

bool ends_with_ignoring_case(const std::string& text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - end.size(), [](char lower, char c) {
    return std::tolower(static_cast<unsigned char>(c)) == lower;
  });
}

// A value on one line, as the console shows it: a peer's line breaks must not
// start lines of their own.
std::string one_line(const std::string* value) {
  return value ? text::visible_controls(*value) : std::string();
}

// A CUE sheet's strings are quoted and cannot escape a quote.
std::string cue_string(const std::string* value) {
  std::string text = one_line(value);
  std::replace(text.begin(), text.end(), '"', '\'');
  return '"' + text + '"';
}

// The highest TRACK number of a CUE sheet's text; 0 when it has none.
std::uint64_t last_track_number(std::string_view text) {
  std::uint64_t last = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with("TRACK ")) continue;
    line.remove_prefix(6);
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; digits < line.size() && digits < 9 &&
           std::isdigit(static_cast<unsigned char>(line[digits]));
         ++digits) {
      number = number * 10 + static_cast<std::uint64_t>(line[digits] - '0');
    }
    if (digits > 0) last = std::max(last, number);
  }
  return last;
}

}  // namespace

Setlist::Setlist(std::string path)
    : path_(std::move(path)), cue_(ends_with_ignoring_case(path_, ".cue")) {}

std::string Setlist::recording_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (ends_with_ignoring_case(name, ".cue")) name.resize(name.size() - 4);
  return name + ".wav";
}

void Setlist::add(const TrackRecord& record, std::chrono::nanoseconds offset,
                  std::chrono::system_clock::time_point started) {
  std::string text = started_ ? std::string() : _start_text(started);
  text += cue_ ? _cue_entry(record, offset) : _line(record, offset);
  platform::append_to_file(path_, text);
  started_ = true;
  if (cue_) ++track_number_;
}

std::string Setlist::_start_text(std::chrono::system_clock::time_point started) {
  std::string text;
  // Read again at every try until the first track is written: a file that
  // could not be read or written before may be fine now.
  const std::optional<std::string> earlier = platform::read_whole_file(path_, MAX_EARLIER_LIST);
  if (earlier && !earlier->empty()) {
    if (earlier->back() != '\n') text += '\n';
    text += '\n';
  }
  if (cue_) {
    track_number_ = earlier ? last_track_number(*earlier) : 0;
    const std::string recording = recording_name(path_);
    text += fmt::format("REM STARTED {}\nFILE {} WAVE\n", local_time_text(started),
                        cue_string(&recording));
  }
  return text;
}

std::string Setlist::_line(const TrackRecord& record, std::chrono::nanoseconds offset) const {
  const std::string* artist = record.find("artist");
  const std::string* title = record.find("title");
  std::string line = offset_text(offset) + ' ';
  if (artist && title) {
    line += one_line(artist) + " - " + one_line(title);
  } else {
    line += one_line(artist ? artist : title);
  }
  return line + '\n';
}

std::string Setlist::_cue_entry(const TrackRecord& record, std::chrono::nanoseconds offset) const {
  std::string entry = fmt::format("  TRACK {:02} AUDIO\n", track_number_ + 1);
  if (const std::string* title = record.find("title")) {
    entry += "    TITLE " + cue_string(title) + '\n';
  }
  if (const std::string* artist = record.find("artist")) {
    entry += "    PERFORMER " + cue_string(artist) + '\n';
  }
  return entry + "    INDEX 01 " + cue_time_text(offset) + '\n';
}

}  // namespace spinwatch::output
