#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spinwatch::intake {

// What a request head and a reply head share: lines cut from bytes that arrive
// in pieces of any size (CR LF or a bare LF ends one), the head held to
// MAX_HEAD_SIZE bytes and MAX_HEADER_LINES header lines as soon as either is
// passed, so a peer cannot make us buffer more, and the header fields kept.
class HeadLines {
 public:
  static constexpr std::size_t MAX_HEAD_SIZE = 8192;
  static constexpr std::size_t MAX_HEADER_LINES = 100;

  struct Step {
    std::size_t used = 0;                  // bytes taken from those offered
    std::optional<std::string_view> line;  // the line they completed, without its end
    bool too_long = false;                 // the head passed MAX_HEAD_SIZE
  };
  // Takes bytes up to the end of the next line. The line stays valid until the
  // next call. Past the size limit it takes one byte more than the head may
  // hold, and says so.
  Step take(std::string_view bytes);

  // Counts a header line and keeps NAME ":" VALUE as a field (name lower-cased,
  // value trimmed of blanks and tabs) when `name_ok` accepts the name; other
  // lines are passed over. False once there are more than MAX_HEADER_LINES.
  bool add_header_line(std::string_view line, bool (*name_ok)(std::string_view));

  // The value of the first header field called `name` (lower case), if any.
  std::optional<std::string_view> field(std::string_view name) const;

 private:
  std::string line_;
  bool line_done_ = false;
  std::size_t size_ = 0;
  std::size_t header_lines_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace spinwatch::intake
