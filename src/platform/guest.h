#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/connection.h"

namespace spinwatch::platform {

// What a connection in the lobby does after the bytes it was given.
enum class GuestStep {
  read_more,  // wait for more bytes (the reply, if any, is sent meanwhile)
  close,      // send the reply, then close
  stream,     // hand the connection over to stream() (no stream runs yet)
};

// One accepted connection while the lobby reads it without blocking: the
// protocol's side of it. Serving many of them, and the one stream, on one
// thread is the lobby's part (platform/lobby.h).
class Guest {
 public:
  virtual ~Guest() = default;

  // Takes the next bytes that arrived (empty with `ended` when the peer has
  // closed) and appends what to send back to `reply`. `streaming`: a stream
  // holds the thread, so answering `stream` would be refused. Throwing ends
  // this connection with a report.
  virtual GuestStep take(std::string_view bytes, bool ended, bool streaming,
                         std::string& reply) = 0;

  // Serves the stream that take() announced, to its end, reading `connection`
  // with blocking calls (during which the lobby goes on serving the others).
  virtual void stream(Connection& connection) = 0;
};

// Makes the guest for a connection accepted through door `door`: 0 for the
// main port, 1 for the one opened beside it.
using GuestFactory = std::function<std::unique_ptr<Guest>(std::size_t door)>;

}  // namespace spinwatch::platform
