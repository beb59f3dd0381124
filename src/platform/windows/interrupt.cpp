#include "platform/interrupt.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform/windows/console_wake.h"
#include "platform/windows/socket_library.h"
#include "platform/windows/wide.h"

namespace spinwatch::platform::interrupt {
namespace {

// Both ends of the socket pair; INVALID_SOCKET until first use. The handler
// runs on a thread of its own and only sends one byte to write_end.
SOCKET read_end = INVALID_SOCKET;
std::atomic<SOCKET> write_end{INVALID_SOCKET};

// The thread blocked in a read of standard input, if any (see console_wake.h).
std::atomic<bool> reading{false};
HANDLE reading_thread = nullptr;

std::function<void()>& program_hook() {
  static std::function<void()> hook;
  return hook;
}

bool program_installed = false;

[[noreturn]] void fail_socket(const char* what) {
  windows::fail(static_cast<unsigned long>(::WSAGetLastError()), what);
}

// A socket that only this process knows: the listener takes one connection on
// 127.0.0.1 and checks that it came from our own client socket.
void make_pair() {
  if (read_end != INVALID_SOCKET) return;
  windows::use_sockets();
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) fail_socket("Cannot create the interrupt socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  SOCKET writer = INVALID_SOCKET, reader = INVALID_SOCKET;
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (ok) writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ok = ok && writer != INVALID_SOCKET &&
       ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (ok) {
    sockaddr_in peer{}, ours{};
    int peer_size = sizeof peer, our_size = sizeof ours;
    reader = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_size);
    ok = reader != INVALID_SOCKET &&
         ::getsockname(writer, reinterpret_cast<sockaddr*>(&ours), &our_size) == 0 &&
         peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr;
  }
  u_long non_blocking = 1;
  ok = ok && ::ioctlsocket(reader, FIONBIO, &non_blocking) == 0 &&
       ::ioctlsocket(writer, FIONBIO, &non_blocking) == 0;
  const int error = ::WSAGetLastError();
  ::closesocket(listener);
  if (!ok) {
    if (reader != INVALID_SOCKET) ::closesocket(reader);
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    windows::fail(static_cast<unsigned long>(error), "Cannot create the interrupt socket pair");
  }
  ::SetHandleInformation(reinterpret_cast<HANDLE>(reader), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(writer), HANDLE_FLAG_INHERIT, 0);
  read_end = reader;
  write_end = writer;
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  const char byte = 1;
  // A full buffer means an interrupt is already pending: losing this byte is fine.
  ::send(write_end.load(), &byte, 1, 0);
  // A read of standard input sees no socket: cancel it, again for a moment in
  // case the read had only just begun.
  for (int attempt = 0; attempt < 50 && reading.load(); ++attempt) {
    ::CancelSynchronousIo(reading_thread);
    ::Sleep(10);
  }
  // Windows ends the process as soon as the handler returns from a close
  // event: give the program time to end itself the usual way first.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(4000);
  return TRUE;
}

void install() {
  make_pair();
  if (!::SetConsoleCtrlHandler(on_console_event, TRUE))
    windows::fail(::GetLastError(), "Cannot install the Ctrl-C handler");
}

}  // namespace

PollHandle wake_fd() {
  make_pair();
  return read_end;
}

bool pending() {
  WSAPOLLFD wake{static_cast<SOCKET>(wake_fd()), POLLIN, 0};
  return ::WSAPoll(&wake, 1, 0) > 0 && (wake.revents & POLLIN) != 0;
}

bool wait_for(PollHandle fd, short events, PollHandle wake) {
  WSAPOLLFD fds[2] = {{static_cast<SOCKET>(fd), events, 0}, {static_cast<SOCKET>(wake), POLLIN, 0}};
  const ULONG count = wake == NO_POLL_HANDLE ? 1 : 2;
  for (;;) {
    if (::WSAPoll(fds, count, -1) == SOCKET_ERROR) fail_socket("WSAPoll() failed");
    if (count == 2 && (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents != 0) return true;
  }
}

Wait wait_within(PollHandle fd, short events, std::chrono::milliseconds limit, PollHandle wake) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  // The wake socket first, so that a wait on it alone needs no second entry.
  WSAPOLLFD fds[2] = {{static_cast<SOCKET>(wake), POLLIN, 0}, {static_cast<SOCKET>(fd), events, 0}};
  const ULONG count = fd == NO_POLL_HANDLE ? 1 : 2;
  for (;;) {
    const int timeout_ms = limit.count() >= 0 ? poll_timeout_until(deadline) : -1;
    const int ready = ::WSAPoll(fds, count, timeout_ms);
    if (ready == SOCKET_ERROR) fail_socket("WSAPoll() failed");
    if (fds[0].revents & POLLIN) return Wait::interrupted;
    if (count == 2 && fds[1].revents != 0) return Wait::ready;
    if (ready == 0 && timeout_ms >= 0) return Wait::timed_out;
  }
}

void drain() {
  char buffer[64];
  while (::recv(static_cast<SOCKET>(wake_fd()), buffer, sizeof buffer, 0) > 0) {
  }
}

bool begin_blocking_read() {
  if (reading_thread == nullptr) {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &reading_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  }
  // Marked before looking: either this sees the handler's byte, or the
  // handler sees the mark and cancels the read.
  reading = true;
  if (pending()) {
    reading = false;
    return false;
  }
  return true;
}

void end_blocking_read() { reading = false; }

void install_program_handler(std::function<void()> on_interrupt) {
  program_hook() = std::move(on_interrupt);
  install();
  program_installed = true;
}

bool program_handler_installed() { return program_installed; }

void exit_program() {
  program_hook()();
  std::_Exit(0);
}

void raise() { on_console_event(CTRL_C_EVENT); }

LibraryInterruptScope::LibraryInterruptScope() {
  if (program_installed) return;
  install();
  drain();
  installed_ = true;
}

LibraryInterruptScope::~LibraryInterruptScope() {
  if (!installed_) return;
  // Handlers form a stack: taking ours off puts the previous one back on top.
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  drain();
}

}  // namespace spinwatch::platform::interrupt
