#pragma once

#include <string>

#include "spinwatch/failure.h"
#include "spinwatch/listener_options.h"
#include "spinwatch/metadata.h"
#include "spinwatch/version.h"

namespace spinwatch {

// Why the overlay cannot have the port that `options` give it, or empty text
// when it can: it is the source port, or with any_source the port after it
// (where Shoutcast-style sources connect). Port 0 lets the system choose, so
// it never meets another.
std::string web_port_conflict(const ListenerOptions& options);

// Listens for source connections and reports every track of their streams.
class Listener {
 public:
  explicit Listener(ListenerOptions options = {});

  // Builds the writer and callbacks, prints the start-up lines, binds the port
  // and serves connections one at a time on the calling thread. Returns when
  // SIGINT arrives while serving; a port that cannot be bound is thrown as
  // BindError. With `from`, no port is bound: it listens to that stream on the
  // calling thread, trying again whenever it is lost, until SIGINT; a URL that
  // cannot be read is thrown (std::runtime_error) before anything is printed. With a web port, the
  // browser overlay runs on a thread of its own meanwhile and has ended when start() returns or
  // throws; WebBindError when its address cannot be opened, or when web_port_conflict() names a
  // reason (before anything is opened or printed).
  void start();

  const ListenerOptions& options() const { return options_; }

 private:
  ListenerOptions options_;
};

}  // namespace spinwatch
