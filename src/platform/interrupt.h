#pragma once

// SIGINT handling without races. The signal handler only writes one byte into a
// self-pipe; the pipe's read end (the wake fd) is polled together with every fd
// that the program blocks on (the listening socket, a connection, standard
// input). A signal that arrives just before a blocking call therefore still
// ends it: the byte is already in the pipe when poll() starts.
//
// On Windows a console control handler (Ctrl-C, Ctrl-Break, the console window
// closing) plays the signal handler's part, on a thread of its own, and a
// connected pair of loopback sockets stands in for the pipe: WSAPoll() watches
// sockets only.
//
// Two modes:
// - Library use: `start` holds a LibraryInterruptScope while it serves. It puts
//   the handler in place and restores the previous disposition when it ends.
// - The program: the command line calls install_program_handler() before it does
//   anything else. The handler then stays for the life of the process, for
//   SIGTERM as well as SIGINT, and the code that notices the interrupt calls
//   exit_program(), which runs the program's hook (printing its exit line and
//   ending the process).

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <functional>

#include "platform/poll_handle.h"

namespace spinwatch::platform {

// Thrown out of a blocking read or write of a connection when the wake file
// descriptor becomes readable (SIGINT arrived). Deliberately not derived from
// std::exception, so that code which reports failed connections lets it pass
// on to whoever ends serving.
class Interrupted {
 public:
  const char* what() const noexcept { return "interrupted"; }
};

}  // namespace spinwatch::platform

namespace spinwatch::platform::interrupt {

// The read end of the self-pipe (non-blocking, close-on-exec). It becomes
// readable when SIGINT has arrived and stays readable until drain(). Never read
// from it elsewhere. Creates the pipe on first use; throws if that fails.
PollHandle wake_fd();

// True when an interrupt is waiting in the pipe. Does not consume it.
bool pending();

// Blocks until `fd` is ready for `events` (POLLIN, POLLOUT) or `wake` is
// readable. Returns true when `fd` is ready (an error or hang-up counts: the
// call that follows reports it), false when `wake` is (nothing is read from
// it). Throws std::system_error if poll() fails.
bool wait_for(PollHandle fd, short events, PollHandle wake = wake_fd());

// What wait_within() saw first.
enum class Wait { ready, interrupted, timed_out };

// wait_for() with a bound: gives up after `limit` (a negative limit waits
// without one). With `fd` NO_POLL_HANDLE it waits for the interrupt alone:
// a pause that Ctrl-C cuts short.
Wait wait_within(PollHandle fd, short events, std::chrono::milliseconds limit,
                 PollHandle wake = wake_fd());

// Empties the pipe: interrupts that arrived so far are forgotten.
void drain();

// Puts the program's handler in place for good, for SIGINT and SIGTERM. `on_interrupt` is what
// exit_program() runs; it must end the process.
void install_program_handler(std::function<void()> on_interrupt);

// True once install_program_handler() has run.
bool program_handler_installed();

// Runs the program's hook. Only valid when program_handler_installed().
[[noreturn]] void exit_program();

// Delivers an interrupt to this process as Ctrl-C in its console would, to
// whichever handler is in place (for tests).
void raise();

// The library's handler for the lifetime of the scope. Does nothing when the
// program's handler is installed: the program keeps its own. Interrupts that
// arrive while the scope is active are drained when it ends, so a later scope
// starts clean.
class LibraryInterruptScope {
 public:
  LibraryInterruptScope();
  ~LibraryInterruptScope();
  LibraryInterruptScope(const LibraryInterruptScope&) = delete;
  LibraryInterruptScope& operator=(const LibraryInterruptScope&) = delete;

 private:
  bool installed_ = false;
#ifndef _WIN32
  struct sigaction previous_ {};
#endif
};

}  // namespace spinwatch::platform::interrupt
