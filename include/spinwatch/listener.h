#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "spinwatch/metadata.h"
#include "spinwatch/version.h"

namespace spinwatch {

inline constexpr std::int64_t PORT = 8000;
inline constexpr bool QUIET = false;
inline constexpr const char* OUTPUT_FORMAT = "{{artist}} - {{title}}";
inline constexpr bool APPEND = false;
inline constexpr const char* WEB_HOST = "127.0.0.1";

// The settings of one run. Every field may be left at its default.
struct ListenerOptions {
  std::int64_t port = PORT;                   // TCP port; 0 lets the system choose
  bool quiet = QUIET;                         // no track lines and no start-up lines
  std::string output_format = OUTPUT_FORMAT;  // format of one track, in the template language
  std::optional<std::string> outfile;         // file rewritten at every track
  std::optional<std::string> template_;       // template text (not a path) for the output file
  bool append = APPEND;                       // keep several tracks in the output file
  std::optional<std::int64_t> max_tracks;     // tracks kept when appending; none means no limit
  std::string template_name;                  // the template's file name, named in failure reports
  TrackCallback custom_callback;              // receives every MetadataList after the writer
  std::optional<std::int64_t> web_port;       // browser overlay's port; none: no overlay
  std::string web_host = WEB_HOST;            // its address; 0.0.0.0 opens it to the network
};

// What start() throws when the browser overlay's address cannot be opened (not
// an IP address, a port out of range, in use, not permitted); what() says which
// and where.
class WebBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Listens for source connections and reports every track of their streams.
class Listener {
 public:
  explicit Listener(ListenerOptions options = {});

  // Builds the writer and callbacks, prints the start-up lines, binds the port
  // and serves connections one at a time on the calling thread. Returns when
  // SIGINT arrives while serving; a failure to bind the port is thrown. With
  // a web port, the browser overlay runs on a thread of its own meanwhile and
  // has ended when start() returns or throws; WebBindError when its address
  // cannot be opened.
  void start();

  const ListenerOptions& options() const { return options_; }

 private:
  ListenerOptions options_;
};

}  // namespace spinwatch
