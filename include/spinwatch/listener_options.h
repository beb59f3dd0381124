#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "spinwatch/metadata.h"

namespace spinwatch {

inline constexpr std::int64_t PORT = 8000;
inline constexpr bool QUIET = false;
inline constexpr const char* OUTPUT_FORMAT = "{{artist}} - {{title}}";
inline constexpr bool APPEND = false;
inline constexpr const char* WEB_HOST = "127.0.0.1";

// What the track writer does with each track: the console line and the output
// file. Every field may be left at its default.
struct OutputOptions {
  bool quiet = QUIET;                         // no track lines and no start-up lines
  std::string output_format = OUTPUT_FORMAT;  // format of one track, in the template language
  std::optional<std::string> outfile;         // file rewritten at every track; none or empty: none
  std::optional<std::string> template_;       // template text (not a path) for the output file
  bool append = APPEND;                       // keep several tracks in the output file
  std::optional<std::int64_t> max_tracks;     // tracks kept when appending; none means no limit
  std::string template_name;                  // the template's file name, named in failure reports
  std::optional<std::string> setlist;  // each track appended with its time; ".cue": a CUE sheet
};

// The settings of one run: the writer's, and where to listen. Every field may
// be left at its default.
struct ListenerOptions : OutputOptions {
  std::int64_t port = PORT;              // TCP port; 0 lets the system choose
  TrackCallback custom_callback;         // receives every MetadataList after the writer
  std::optional<std::int64_t> web_port;  // browser overlay's port; none: no overlay
  std::string web_host = WEB_HOST;       // its address; 0.0.0.0 opens it to the network
  // Serve every kind of source client: SOURCE and PUT, title requests beside
  // the stream, and Shoutcast-style sources on port + 1.
  bool any_source = false;
  // With any_source: what sources and title requests must carry; none: anything goes.
  std::optional<std::string> password;
  // Listen to the stream at this http:// URL, as one of its listeners, instead
  // of serving a port: `port`, `any_source` and `password` are then unused.
  std::optional<std::string> from;
};

}  // namespace spinwatch
