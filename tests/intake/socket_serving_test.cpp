/*
 * Runs the request handler and the socket connection over real TCP on the loopback interface.
 * Loopback::run puts a client function on its own thread, accepts and serves on the test thread,
 * closes the accepted socket and then joins the client, so tests can read the reply and the
 * recorded calls without a lock. What the server side throws is stored, and most tests look at it
 * through rethrow_if_failed. The accept step, the connection and the Watchdog share one Pipe: a
 * byte in it makes the server's waits end with Interrupted.
 */
#include "platform/socket_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <asio.hpp>

#include "intake/request_handler.h"
#include "platform/interrupt.h"
#include "support/source_fixtures.h"

namespace spinwatch::intake {
namespace {

using platform::Connection;
using platform::Interrupted;
using platform::SocketConnection;

using asio::ip::tcp;

// A pipe standing in for the listener's wake descriptor.
struct Pipe {
  // fds[0] is the end that is polled, fds[1] the end that wake() writes to.
  int fds[2];
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // The byte is not read back in these tests, so one wake keeps the pipe readable and interrupts
  // every later wait on it as well.
  void wake() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
  bool readable() {
    // A timeout of 0 makes this a look at the present state that neither waits nor consumes the
    // byte.
    pollfd fd{fds[0], POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
  }
};

// Wakes the server side if a test hangs, so that it fails instead of
// blocking the suite. It plays no part when everything works.
class Watchdog {
 public:
  // The pipe is held by reference and must outlive the watchdog.
  explicit Watchdog(Pipe& pipe)
      : thread_([this, &pipe] {
          std::unique_lock lock(mutex_);
          // The result is false only when 60 seconds pass with stop_ still unset. The predicate
          // also covers a destructor that sets stop_ before this thread has begun to wait, when
          // the notification would reach nobody.
          if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return stop_; })) {
            pipe.wake();
          }
        }) {}
  ~Watchdog() {
    {
      // stop_ is set under the mutex so that the change cannot slip in between the thread's test
      // of it and its wait. The lock is given up before the notification and the join, because the
      // thread needs it to wake.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
  // Declared last, because the thread starts during construction and uses the three members above,
  // which have to exist by then.
  std::thread thread_;
};

// One connection over 127.0.0.1: `client` runs on its own thread against a
// port chosen by the system, while the test thread accepts and serves.
class Loopback {
 public:
  // The acceptor listens from here on, so a client can connect before accept() is called; the
  // connection waits in the queue.
  Loopback() : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}

  // Serves one connection with `serve_connection` and returns the reply the
  // client read; what the server side threw is kept in `server_failure`.
  std::string run(const std::function<std::string(tcp::socket&)>& client,
                  const std::function<void(Connection&)>& serve_connection) {
    // Written by the client thread and read only after the join, which orders the two.
    std::string reply;
    const auto port = acceptor_.local_endpoint().port();
    std::thread client_thread([&] {
      asio::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
      reply = client(socket);
    });
    // A Loopback can be used for several runs; without this, a failure of an earlier one would be
    // taken for a failure of this one.
    server_failure = nullptr;
    try {
      // Declared first in the block so that it is destroyed last and covers accepting, serving and
      // closing.
      Watchdog watchdog(wake);
      tcp::socket accepted = accept();
      SocketConnection connection(std::move(accepted), wake.fds[0]);
      serve_connection(connection);
    } catch (...) {
      server_failure = std::current_exception();
    }  // the accepted socket is closed here, which ends the client's reading
    client_thread.join();
    return reply;
  }

  Pipe wake;
  // Null when the server side of the latest run threw nothing.
  std::exception_ptr server_failure;

 private:
  tcp::socket accept() {
    // Waits for a client and for the wake pipe together, since a plain accept would block for good
    // if no client came.
    pollfd fds[2] = {{acceptor_.native_handle(), POLLIN, 0}, {wake.fds[0], POLLIN, 0}};
    // poll returns a negative value when a signal interrupts it, and is then simply called again.
    while (::poll(fds, 2, -1) < 0) {
    }
    // The pipe is looked at first, so an interrupt wins over a client that is waiting.
    if (fds[1].revents != 0) throw Interrupted();
    return acceptor_.accept();
  }

  // The acceptor refers to io_, which therefore has to be declared before it.
  asio::io_context io_;
  tcp::acceptor acceptor_;
};

// Returns `already` followed by all that is read until the stream ends. Any error ends the loop
// like a normal end, so the caller gets what had arrived up to then.
std::string read_to_end(tcp::socket& socket, std::string already = "") {
  std::error_code error;
  std::vector<char> buffer(4096);
  for (;;) {
    const std::size_t count = socket.read_some(asio::buffer(buffer), error);
    if (error) break;
    already.append(buffer.data(), count);
  }
  return already;
}

// Sends the head, waits for the whole reply header block, only then sends
// the body and ends the stream.
std::string client_waiting_for_reply(tcp::socket& socket, const std::string& head,
                                     const std::string& body) {
  asio::write(socket, asio::buffer(head));
  std::string reply;
  std::error_code error;
  // read_until may take more than the header block. The surplus stays in `reply`, which is why it
  // is handed to read_to_end below and not thrown away.
  asio::read_until(socket, asio::dynamic_buffer(reply), "\r\n\r\n", error);
  if (error) return reply;
  asio::write(socket, asio::buffer(body), error);
  // Closes only the sending direction: the server sees the end of the stream, while the client can
  // still read the reply.
  socket.shutdown(tcp::socket::shutdown_send, error);
  return read_to_end(socket, reply);
}

// Sends everything in one write, then reads the reply.
std::string client_sending_at_once(tcp::socket& socket, const std::string& input) {
  // Errors of the write and the shutdown are not acted on, so a server that stops reading early
  // still gets its reply read and judged.
  std::error_code error;
  asio::write(socket, asio::buffer(input), error);
  socket.shutdown(tcp::socket::shutdown_send, error);
  return read_to_end(socket);
}

// names[i] and lists[i] belong to the same call. The callbacks run on the test thread, where run()
// serves, so no lock is needed.
struct Calls {
  std::vector<std::string> names;
  std::vector<MetadataList> lists;
  TrackCallback named(std::string name) {
    return [this, name](const MetadataList& list) {
      names.push_back(name);
      lists.push_back(list);
    };
  }
};

void rethrow_if_failed(const std::exception_ptr& failure) {
  // Throwing the stored exception again lets the gtest macros check its type and print its
  // message. A null pointer means success and does nothing.
  if (failure) std::rethrow_exception(failure);
}

// The client holds the stream back until it has the reply, so a handler that asked for body bytes
// first would leave both sides waiting for each other until the watchdog steps in.
TEST(SocketServing, ServesAClientThatWaitsForTheReplyBeforeSending) {
  Calls calls;
  const CallbackList callbacks{calls.named("A"), calls.named("B")};
  const RequestHandlerFactory factory = create_request_handler(callbacks);
  Loopback loopback;
  const std::string reply = loopback.run(
      [](tcp::socket& socket) {
        return client_waiting_for_reply(socket, testing::source_head(), testing::three_tracks());
      },
      [&](Connection& connection) { factory(connection)->handle(); });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_TRUE(testing::is_source_reply(reply)) << reply;
  const auto lists = testing::three_tracks_lists();
  EXPECT_EQ(calls.lists, (std::vector<MetadataList>{lists[0], lists[0], lists[1], lists[1],
                                                    lists[2], lists[2]}));
  EXPECT_EQ(calls.names, (std::vector<std::string>{"A", "B", "A", "B", "A", "B"}));
}

// Here the read that completes the head can bring in the first bytes of the stream too. They must
// reach the Ogg reader, or the first track would be lost.
TEST(SocketServing, LosesNothingSentWithTheHeadInOneWrite) {
  Calls calls;
  const CallbackList callbacks{calls.named("A")};
  Loopback loopback;
  const std::string reply = loopback.run(
      [](tcp::socket& socket) {
        return client_sending_at_once(socket, testing::source_head() + testing::three_tracks());
      },
      [&](Connection& connection) { create_request_handler(callbacks)(connection)->handle(); });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_TRUE(testing::is_source_reply(reply)) << reply;
  EXPECT_EQ(calls.lists, testing::three_tracks_lists());
}

TEST(SocketServing, AnswersOtherMethodsWith501AndCallsNothing) {
  for (const char* request_line : {"GET /live HTTP/1.0", "source /live HTTP/1.0"}) {
    Calls calls;
    const CallbackList callbacks{calls.named("A")};
    Loopback loopback;
    const std::string reply = loopback.run(
        [&](tcp::socket& socket) {
          return client_sending_at_once(
              socket, std::string(request_line) + "\r\nHost: x\r\n\r\n" + testing::three_tracks());
        },
        [&](Connection& connection) { create_request_handler(callbacks)(connection)->handle(); });
    ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 501 Not Implemented\r\n")) << reply;
    EXPECT_TRUE(calls.lists.empty());
  }
}

TEST(SocketServing, AFailingFirstCallbackStopsTheSecondForThatList) {
  Calls calls;
  // Lives outside the callback so that A fails once over both connections: the first list of the
  // first stream throws and everything after it passes.
  bool failed_once = false;
  const CallbackList callbacks{[&](const MetadataList&) {
                                 if (!failed_once) {
                                   failed_once = true;
                                   throw std::runtime_error("A failed");
                                 }
                               },
                               calls.named("B")};
  const RequestHandlerFactory factory = create_request_handler(callbacks);
  const auto stream_once = [](tcp::socket& socket) {
    return client_sending_at_once(socket, testing::source_head() + testing::three_tracks());
  };
  Loopback loopback;
  const std::string reply =
      loopback.run(stream_once, [&](Connection& connection) { factory(connection)->handle(); });
  EXPECT_THROW(rethrow_if_failed(loopback.server_failure), std::runtime_error);
  EXPECT_TRUE(testing::is_source_reply(reply)) << reply;
  // B has not been called at all, so the lists compared at the end come from the second connection
  // alone.
  EXPECT_TRUE(calls.lists.empty());

  // The next connection is served with both callbacks as before.
  loopback.run(stream_once, [&](Connection& connection) { factory(connection)->handle(); });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_EQ(calls.lists, testing::three_tracks_lists());
}

TEST(SocketConnection, ThrowsInterruptedWhenTheWakeDescriptorIsReadable) {
  Loopback loopback;
  bool interrupted_read = false;
  bool interrupted_write = false;
  bool interrupted_peek = false;
  loopback.run(
      [](tcp::socket& socket) { return client_sending_at_once(socket, "data is waiting"); },
      [&](Connection& connection) {
        char byte;
        // Takes the first byte and proves that the data has arrived before the wake. If it fails,
        // only this lambda ends, and the flags checked below stay false.
        ASSERT_EQ(connection.read_some(&byte, 1), 1u);
        // One wake serves all three calls below, as none of them drains the pipe. Each has its own
        // try block so that the first exception does not hide the other two.
        loopback.wake.wake();
        // The interrupt wins over data that is ready as well.
        try {
          connection.read_some(&byte, 1);
        } catch (const Interrupted&) {
          interrupted_read = true;
        }
        try {
          connection.write_all("x", 1);
        } catch (const Interrupted&) {
          interrupted_write = true;
        }
        // A look ahead never waits, but it must not let a stream that keeps
        // the reader busy outrun the interrupt either.
        try {
          connection.peek_available(&byte, 1);
        } catch (const Interrupted&) {
          interrupted_peek = true;
        }
      });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_TRUE(interrupted_read);
  EXPECT_TRUE(interrupted_write);
  EXPECT_TRUE(interrupted_peek);
  EXPECT_TRUE(loopback.wake.readable()) << "the wake descriptor is left for its owner to drain";
}

TEST(SocketConnection, PeeksWithoutConsumingAndDiscardsOnlyWhatItIsTold) {
  Loopback loopback;
  std::string first_look;
  std::string second_look;
  std::string rest;
  loopback.run(
      [](tcp::socket& socket) { return client_sending_at_once(socket, "data is waiting"); },
      [&](Connection& connection) {
        char buffer[64];
        // Waits for the data and takes the d, which leaves 14 of the 15 bytes to look at.
        ASSERT_EQ(connection.read_some(buffer, 1), 1u);
        // Loopback delivers the rest at once; allow it a moment to arrive.
        for (int tries = 0; tries < 2000 && first_look.size() < 14; ++tries) {
          first_look.assign(buffer, connection.peek_available(buffer, sizeof buffer));
          if (first_look.size() < 14) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        second_look.assign(buffer, connection.peek_available(buffer, sizeof buffer));
        // Drops the 4 bytes "ata " that have been looked at but not read, so reading goes on at
        // "is waiting".
        connection.discard(4);
        while (const std::size_t count = connection.read_some(buffer, sizeof buffer)) {
          rest.append(buffer, count);
        }
        EXPECT_EQ(connection.peek_available(buffer, sizeof buffer), 0u) << "at the end";
      });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_EQ(first_look, "ata is waiting");
  EXPECT_EQ(second_look, first_look) << "a look consumes nothing";
  EXPECT_EQ(rest, "is waiting");
}

TEST(SocketConnection, ReadsToTheEndAndWritesWhole) {
  Loopback loopback;
  const std::string big(1 << 20, 'z');  // more than the socket buffers hold at once
  std::string received;
  const std::string echoed = loopback.run(
      [&](tcp::socket& socket) {
        return client_waiting_for_reply(socket, "hello\r\n\r\n", "rest of the stream");
      },
      [&](Connection& connection) {
        char buffer[64];
        // The head may come in several reads, so the search covers all that has been received and
        // not just the latest piece.
        while (received.find("\r\n\r\n") == std::string::npos) {
          received.append(buffer, connection.read_some(buffer, sizeof buffer));
        }
        const std::string reply = "ok\r\n\r\n" + big;
        // Cannot finish until the client reads, so write_all has to carry on after partial sends.
        // The client first sends its short remaining text and then drains the reply, which keeps
        // the two from blocking each other.
        connection.write_all(reply.data(), reply.size());
        while (const std::size_t count = connection.read_some(buffer, sizeof buffer)) {
          received.append(buffer, count);
        }
        // The end of the stream is lasting: a further read gives 0 again and neither waits nor
        // throws.
        EXPECT_EQ(connection.read_some(buffer, sizeof buffer), 0u);
      });
  ASSERT_NO_THROW(rethrow_if_failed(loopback.server_failure));
  EXPECT_EQ(received, "hello\r\n\r\nrest of the stream");
  // Covers the whole mebibyte, including any part of it that reached the client together with the
  // reply header.
  EXPECT_EQ(echoed, "ok\r\n\r\n" + big);
}

}  // namespace
}  // namespace spinwatch::intake
