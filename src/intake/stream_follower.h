#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "intake/header_callback.h"
#include "intake/stream_url.h"
#include "platform/connection.h"

namespace spinwatch::intake {

// Opens a connection to the host and port of a URL; throws on failure.
using Connector = std::function<std::unique_ptr<platform::Connection>(const StreamUrl&)>;
// Waits so long; throws platform::Interrupted when Ctrl-C cuts it short.
using Pause = std::function<void(std::chrono::milliseconds)>;

// Listens to a stream that is already on air, as one of its listeners does,
// and reports each of its titles once, when it changes: the StreamTitle of
// the ICY metadata blocks of an MP3/AAC stream, or the comment headers of an
// Ogg stream, read as a source's body is read. When the server drops the
// stream or cannot be reached, one line on `errors` says so, and it tries
// again after a pause that doubles from FIRST_PAUSE up to LONGEST_PAUSE.
class StreamFollower {
 public:
  static constexpr int MAX_REDIRECTS = 5;
  static constexpr std::chrono::milliseconds FIRST_PAUSE{500};
  static constexpr std::chrono::milliseconds LONGEST_PAUSE{30'000};

  // `callbacks` is referred to, not copied: it must outlive the follower.
  StreamFollower(StreamUrl url, const CallbackList& callbacks, std::ostream& errors,
                 Connector connect, Pause pause);

  // Listens and tries again until interrupted: platform::Interrupted from a
  // connect, a read or a pause is the only way out.
  [[noreturn]] void run();

  // One visit: connects (following up to MAX_REDIRECTS redirects), asks for
  // the stream with its metadata and reads it until the server ends it.
  // Every failure is thrown, saying what went wrong.
  void visit();

 private:
  void read_icy(platform::Connection& connection, std::string body_start, std::size_t metaint);
  void report(const MetadataList& metadata, const StreamPlace& place);

  StreamUrl url_;
  const CallbackList& callbacks_;
  std::ostream& errors_;
  Connector connect_;
  Pause pause_;
  std::optional<MetadataList> last_;  // the last list reported, across visits
  std::uint64_t visits_ = 0;          // visits that reached a stream
  bool reached_ = false;              // the last visit reached a stream
};

// Connects through the platform's TCP client, polling the interrupt's wake handle.
Connector default_connector();
// Waits on the interrupt's wake handle.
Pause default_pause();

}  // namespace spinwatch::intake
