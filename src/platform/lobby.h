#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/guest.h"
#include "platform/native.h"

namespace spinwatch::platform {

// poll() on POSIX systems, WSAPoll() on Windows; retried after a signal.
// Returns the number of ready entries (0 after the timeout). Throws on failure.
int poll_handles(pollfd* fds, std::size_t count, int timeout_ms);

// Serves many short connections on the thread that also serves one stream.
// Every socket here is non-blocking: the lobby accepts through its doors, reads
// what has arrived, hands it to each connection's Guest and sends the replies,
// and never waits itself. Whoever waits (the serving loop between streams, the
// stream's connection between its reads) puts watch() into its poll() and calls
// step() after it, so a title request is answered while a source streams and
// its callbacks run on that one thread, between two reads of the stream.
//
// A connection gets GUEST_TIME from its accept to its close and at most
// MAX_GUESTS are served at once (further ones wait in the listening queue), so
// no client holds up the stream or another client for long.
class Lobby {
 public:
  static constexpr std::chrono::seconds GUEST_TIME{10};
  static constexpr std::size_t MAX_GUESTS = 32;

  // A connection that asked to stream, handed over with its guest and what
  // is still to be sent to it (a reply that came with the same bytes).
  struct Arrival {
    asio::ip::tcp::socket socket;
    std::unique_ptr<Guest> guest;
    std::string peer;
    std::string unsent;
  };

  // `doors` must outlive the lobby; failures of a connection are reported on `errors`.
  Lobby(std::vector<asio::ip::tcp::acceptor*> doors, GuestFactory factory, std::ostream& errors);
  ~Lobby();
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // Appends what to wait for; step() expects the same entries, in this order.
  void watch(std::vector<pollfd>& fds) const;
  // Milliseconds until the nearest connection runs out of time; -1 for none.
  int timeout_ms() const;
  // Serves what the poll over watch()'s entries (at `ready`) found, and ends
  // connections out of time. Returns a connection that asks to stream, unless
  // `streaming` (then such a request is answered as refused by its guest).
  std::optional<Arrival> step(const pollfd* ready, bool streaming);
  // Polls watch()'s entries and `wake` without waiting and steps; false when
  // `wake` is readable (nothing stepped).
  bool step_now(PollHandle wake, bool streaming);

 private:
  struct Visit;
  void accept(asio::ip::tcp::acceptor& door, std::size_t index, bool& streams);
  void read(Visit& visit, bool& streams);
  void flush(Visit& visit);
  void end(Visit& visit);

  std::vector<asio::ip::tcp::acceptor*> doors_;
  GuestFactory factory_;
  std::ostream& errors_;
  std::vector<std::unique_ptr<Visit>> visits_;
  std::vector<pollfd> now_entries_;  // step_now()'s, reused
};

}  // namespace spinwatch::platform
