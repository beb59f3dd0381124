#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "spinwatch/metadata.h"

namespace spinwatch::intake::testing {

inline std::string read_fixture(const std::string& name) {
  std::ifstream file(std::string(SPINWATCH_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The request head a real source client sent, with the empty line that ends it.
inline std::string source_head() { return read_fixture("shout-request-head.txt") + "\r\n\r\n"; }

// Three chained Ogg Vorbis streams, one comment header each.
inline std::string three_tracks() { return read_fixture("three-tracks-chained.ogg"); }

inline std::vector<MetadataList> three_tracks_lists() {
  return {
      {{"title", "Title & One"}, {"artist", "Artist One"}, {"genre", "House"}},
      {{"bpm", "124"}, {"title", "T\xC3\xAFtle <2>"}, {"artist", "\xC3\x84rtist Zwei"}},
      {{"title", "Title 3"}, {"artist", "Artist 3"}, {"year", "2026"}, {"track", "7"}},
  };
}

// The whole reply to a SOURCE request: status, Server and Date, empty line.
inline bool is_source_reply(const std::string& reply) {
  static const std::regex pattern(
      "HTTP/1\\.0 200 OK\r\nServer: spinwatch/1\\.0\\.0\r\n"
      "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT\r\n\r\n");
  return std::regex_match(reply, pattern);
}

}  // namespace spinwatch::intake::testing
