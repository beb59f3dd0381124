#include "platform/socket_connection.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

#include "platform/interrupt.h"
#include "platform/lobby.h"

namespace spinwatch::platform {

int poll_handles(pollfd* fds, std::size_t count, int timeout_ms) {
  for (;;) {
    const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll() failed");
  }
}

void SocketConnection::wait_for(short events) {
  if (lobby_) return wait_with_lobby(events);
  pollfd fds[2] = {{socket_.native_handle(), events, 0}, {wake_fd_, POLLIN, 0}};
  const nfds_t count = wake_fd_ >= 0 ? 2 : 1;
  const int timeout_ms = static_cast<int>(idle_limit_.count());
  for (;;) {
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "waiting on the source connection");
    }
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
  } else if (wake_fd_ >= 0) {
    pollfd wake{wake_fd_, POLLIN, 0};
    if (::poll(&wake, 1, 0) > 0 && wake.revents != 0) throw Interrupted();
  }
  for (;;) {
    const ssize_t count = ::recv(socket_.native_handle(), buffer, size, MSG_PEEK | MSG_DONTWAIT);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // Reported here: the socket tells an error only once.
    throw std::system_error(errno, std::system_category(), "reading the source connection");
  }
}

void SocketConnection::discard(std::size_t size) {
  // On Linux, MSG_TRUNC on a TCP socket drops the bytes without copying
  // them, and the buffer is there for tools that check where a receive may
  // write. Other systems give the flag no such meaning for TCP: there the
  // bytes are copied into the buffer. As large as the request body's
  // look-ahead window, so that a window goes in one call.
  constexpr std::size_t SCRATCH = 256 * 1024;
#ifdef __linux__
  constexpr int DISCARD_FLAGS = MSG_TRUNC | MSG_DONTWAIT;
#else
  constexpr int DISCARD_FLAGS = MSG_DONTWAIT;
#endif
  if (!scratch_) scratch_ = std::make_unique<char[]>(SCRATCH);
  while (size > 0) {
    const ssize_t count =
        ::recv(socket_.native_handle(), scratch_.get(), std::min(size, SCRATCH), DISCARD_FLAGS);
    if (count > 0) {
      size -= static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    throw std::system_error(count < 0 ? errno : EPIPE, std::generic_category(),
                            "consuming bytes already seen on the source connection");
  }
}
}  // namespace spinwatch::platform
