#pragma once

// Runs a Listener with --any-source on this thread while a client thread
// plays source clients and title requests over 127.0.0.1, then interrupts it
// once the expected tracks have arrived (or a bound has passed).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_server.h"
#include "spinwatch/listener.h"
#include "support/source_client.h"

namespace spinwatch::testing_support {

struct AnySourceRun {
  std::string out, err;
  std::vector<MetadataList> lists;
  bool interrupted = false;
  std::uint16_t port = 0;
};

// Two neighbouring ports that nothing listens on right now: the main port and
// the Shoutcast-style one after it.
inline std::uint16_t free_port_pair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::uint16_t port = free_port();
    try {
      platform::TcpServer probe(port + 1, -1);
      return port;
    } catch (const platform::PortUnavailable&) {
    }
  }
  return 0;
}

// Sleeps in small steps until `done` or about `seconds` have passed.
inline bool wait_until(const std::function<bool()>& done, int seconds = 30) {
  for (int i = 0; i < seconds * 40; ++i) {
    if (done()) return true;
    ::usleep(25'000);
  }
  return done();
}

// A connection with reads bounded to 10 seconds, so that no test hangs.
inline int connect_bounded(std::uint16_t port) {
  const int fd = connect_when_listening(port);
  if (fd < 0) return fd;
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Reads what has arrived until `until` appears or the connection closes.
inline std::string read_reply(int fd, const std::string& until = "") {
  std::string reply;
  char buffer[4096];
  for (;;) {
    if (!until.empty() && reply.find(until) != std::string::npos) return reply;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return reply;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

// One request on a new connection; the whole reply, up to the server's close.
inline std::string ask(std::uint16_t port, const std::string& request) {
  const int fd = connect_bounded(port);
  if (fd < 0) return "(no connection)";
  send_all(fd, request);
  ::shutdown(fd, SHUT_WR);
  std::string reply = read_reply(fd);
  ::close(fd);
  return reply;
}

// How many MetadataLists the running listener has reported so far, for
// clients that must stay connected until their tracks are in.
inline std::atomic<std::size_t> lists_arrived{0};

// Runs the listener on `options` (port and callback filled in here) until
// `expected` MetadataLists have arrived after `client` has returned.
inline AnySourceRun run_any_source(ListenerOptions options,
                                   const std::function<void(std::uint16_t port)>& client,
                                   std::size_t expected) {
  AnySourceRun run;
  std::mutex mutex;
  options.any_source = true;
  if (options.port == PORT) options.port = free_port_pair();
  options.custom_callback = [&](const MetadataList& list) {
    std::lock_guard lock(mutex);
    run.lists.push_back(list);
    lists_arrived = run.lists.size();
  };
  lists_arrived = 0;
  const auto port = static_cast<std::uint16_t>(options.port);
  run.port = port;
  std::thread driver([&] {
    const int probe = connect_when_listening(port);
    if (probe >= 0) {
      ::close(probe);
      client(port);
    }
    wait_until([&] {
      std::lock_guard lock(mutex);
      return run.lists.size() >= expected;
    });
    run.interrupted = true;
    ::kill(::getpid(), SIGINT);
  });
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Listener(options).start();
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  driver.join();
  return run;
}

inline std::string status_line(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace spinwatch::testing_support
