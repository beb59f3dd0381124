/*
 * Waits on, peeks at and drains the source socket through Winsock, handing the wait to a lobby
 * when one is set. A caller can wait for readiness, look at bytes without taking them, then
 * discard those it has seen. A signalled wake handle ends a wait or a peek with Interrupted.
 * Winsock errors go through fail_socket(), which throws with the thread's last socket error.
 */
#include "platform/socket_connection.h"

#include <winsock2.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/interrupt.h"
#include "platform/lobby.h"
#include "platform/windows/wide.h"

namespace spinwatch::platform {
namespace {

[[noreturn]] void fail_socket(const char* what) {
  windows::fail(static_cast<unsigned long>(::WSAGetLastError()), what);
}

}  // namespace

int poll_handles(pollfd* fds, std::size_t count, int timeout_ms) {
  const int ready = ::WSAPoll(fds, static_cast<ULONG>(count), timeout_ms);
  if (ready == SOCKET_ERROR) fail_socket("waiting on connections");
  return ready;
}

void SocketConnection::wait_for(short events) {
  if (lobby_) return wait_with_lobby(events);
  WSAPOLLFD fds[2] = {{socket_.native_handle(), events, 0},
                      {static_cast<SOCKET>(wake_fd_), POLLIN, 0}};
  // Without a wake handle the second entry stays outside the count, so WSAPoll does not look at
  // it.
  const ULONG count = wake_fd_ != NO_POLL_HANDLE ? 2 : 1;
  const int timeout_ms = static_cast<int>(idle_limit_.count());
  for (;;) {
    const int ready = ::WSAPoll(fds, count, timeout_ms);
    if (ready == SOCKET_ERROR) fail_socket("waiting on the source connection");
    if (ready == 0) fail_idle();
    // The interrupt wins over data that is ready at the same moment.
    if (count == 2 && fds[1].revents != 0) throw Interrupted();
    // Readiness, hang-up and errors alike: the call that follows tells which.
    if (fds[0].revents != 0) return;
  }
}

std::size_t SocketConnection::peek_available(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  if (lobby_) {
    if (!lobby_->step_now(wake_fd_, true)) throw Interrupted();
  } else if (wake_fd_ != NO_POLL_HANDLE) {
    // The zero timeout makes this a check, not a wait.
    WSAPOLLFD wake{static_cast<SOCKET>(wake_fd_), POLLIN, 0};
    if (::WSAPoll(&wake, 1, 0) > 0 && wake.revents != 0) throw Interrupted();
  }
  // MSG_PEEK leaves the bytes queued for discard(). An orderly close gives 0, the same result as
  // no data yet.
  const int count = ::recv(socket_.native_handle(), buffer,
                           static_cast<int>(std::min<std::size_t>(size, 1 << 30)), MSG_PEEK);
  if (count >= 0) return static_cast<std::size_t>(count);
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return 0;
  // Reported here: the socket tells an error only once.
  fail_socket("reading the source connection");
}

void SocketConnection::discard(std::size_t size) {
  // Windows has no receive that drops bytes unseen: they go to a scratch buffer.
  constexpr std::size_t SCRATCH = 64 * 1024;
  if (!scratch_) scratch_ = std::make_unique<char[]>(SCRATCH);
  // A receive may return less than asked, so only its count is subtracted: 150000 bytes take at
  // least three rounds (65536, 65536, 18928). `size` must not exceed what was peeked, as running
  // dry on a non-blocking socket throws.
  while (size > 0) {
    const int count = ::recv(socket_.native_handle(), scratch_.get(),
                             static_cast<int>(std::min(size, SCRATCH)), 0);
    if (count > 0) {
      size -= static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) {
      throw std::system_error(std::make_error_code(std::errc::broken_pipe),
                              "consuming bytes already seen on the source connection");
    }
    fail_socket("consuming bytes already seen on the source connection");
  }
}
}  // namespace spinwatch::platform
