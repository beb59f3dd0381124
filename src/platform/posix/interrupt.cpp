#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace spinwatch::platform::interrupt {
namespace {

// Both ends of the self-pipe; -1 until first use. Plain ints because the signal
// handler reads write_end and may touch nothing more complex.
int read_end = -1;
volatile int write_end = -1;

std::function<void()>& program_hook() {
  static std::function<void()> hook;
  return hook;
}

bool program_installed = false;

extern "C" void on_interrupt(int) {
  const int saved = errno;  // write() may change errno under the interrupted code
  const char byte = 1;
  // A full pipe means an interrupt is already pending: losing this byte is fine.
  [[maybe_unused]] const ssize_t ignored = ::write(write_end, &byte, 1);
  errno = saved;
}

void make_pipe() {
  if (read_end >= 0) return;
  int ends[2];
  // pipe() and fcntl() rather than Linux's pipe2(), which macOS lacks.
  if (::pipe(ends) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot create the interrupt pipe");
  for (const int end : ends) {
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  read_end = ends[0];
  write_end = ends[1];
}

void install(int signal, struct sigaction* previous) {
  make_pipe();
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restart plain reads and writes (console output) after the handler; poll()
  // is never restarted, so the waits below still wake.
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, previous) != 0)
    throw std::system_error(errno, std::generic_category(),
                            signal == SIGINT ? "Cannot install the SIGINT handler"
                                             : "Cannot install the SIGTERM handler");
}

}  // namespace

PollHandle wake_fd() {
  make_pipe();
  return read_end;
}

bool pending() {
  pollfd wake{wake_fd(), POLLIN, 0};
  int ready;
  do ready = ::poll(&wake, 1, 0);
  while (ready < 0 && errno == EINTR);
  return ready > 0 && (wake.revents & POLLIN) != 0;
}

bool wait_for(PollHandle fd, short events, PollHandle wake) {
  pollfd fds[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;  // the handler has written to the pipe, or another signal
      throw std::system_error(errno, std::generic_category(), "poll() failed");
    }
    if (fds[0].revents & POLLIN) return false;
    if (fds[1].revents != 0) return true;
  }
}

Wait wait_within(PollHandle fd, short events, std::chrono::milliseconds limit, PollHandle wake) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  pollfd fds[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
  for (;;) {
    const int timeout_ms = limit.count() >= 0 ? poll_timeout_until(deadline) : -1;
    const int ready = ::poll(fds, 2, timeout_ms);  // a negative fd is passed over
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll() failed");
    }
    if (fds[0].revents & POLLIN) return Wait::interrupted;
    if (fds[1].revents != 0) return Wait::ready;
    if (ready == 0 && timeout_ms >= 0) return Wait::timed_out;
  }
}

void drain() {
  char buffer[64];
  while (::read(wake_fd(), buffer, sizeof buffer) > 0) {
  }
}

void install_program_handler(std::function<void()> on_interrupt) {
  program_hook() = std::move(on_interrupt);
  install(SIGINT, nullptr);
  // A service manager stops the program with SIGTERM: it ends as Ctrl-C ends
  // it, at a point where no file is half written.
  install(SIGTERM, nullptr);
  program_installed = true;
}

bool program_handler_installed() { return program_installed; }

void exit_program() {
  program_hook()();
  // The hook must end the process; if it does not, do it here.
  std::_Exit(0);
}

void raise() { std::raise(SIGINT); }

LibraryInterruptScope::LibraryInterruptScope() {
  if (program_installed) return;
  install(SIGINT, &previous_);
  // An interrupt from before start() belongs to the caller, not to this run.
  drain();
  installed_ = true;
}

LibraryInterruptScope::~LibraryInterruptScope() {
  if (!installed_) return;
  ::sigaction(SIGINT, &previous_, nullptr);
  drain();
}

}  // namespace spinwatch::platform::interrupt
