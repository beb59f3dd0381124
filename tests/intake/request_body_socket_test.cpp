// The request body over a real loopback socket: how a read that has run out of
// looked-at bytes waits, and what it leaves in the socket.

#include "intake/request_body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

#include <asio.hpp>

#include "platform/interrupt.h"
#include "platform/socket_connection.h"

namespace spinwatch::intake {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// Two connected sockets on 127.0.0.1.
struct SocketPair {
  asio::io_context io;
  // Both sockets refer to io, so io is declared first and destroyed last.
  tcp::socket server{io}, client{io};
  SocketPair() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // The kernel completes the handshake from the listen queue, so connect returns before accept
    // is called and one thread can do both. Port 0 lets the system pick a free port.
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
  }
};

TEST(RequestBodyOverASocket, AReadEndsWithItsLastByteAndConsumesNothingPastIt) {
  SocketPair pair;
  platform::SocketConnection connection(std::move(pair.server));
  std::thread sender([&] {
    asio::write(pair.client, asio::buffer(std::string("abc")));
    std::this_thread::sleep_for(50ms);
    asio::write(pair.client, asio::buffer(std::string("defghijRE")));
    std::this_thread::sleep_for(1500ms);
    asio::write(pair.client, asio::buffer(std::string("ST")));
    pair.client.shutdown(tcp::socket::shutdown_send);
  });
  std::string got(10, '\0');
  {
    RequestBody body(connection, "");
    const auto start = std::chrono::steady_clock::now();
    // Ten bytes are wanted: abc comes at once, defghij 50 ms later. The RE in that second piece
    // must stay in the socket; a body that tried for more would sit until ST comes 1.5 s later and
    // miss the 800 ms bound.
    EXPECT_EQ(body.read(got.data(), got.size()), got.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms) << "waited for a later piece";
  }
  EXPECT_EQ(got, "abcdefghij");
  // The connection is read directly once the body is destroyed, so a byte the body had taken too
  // many would be missing here.
  std::string rest;
  char buffer[16];
  while (const std::size_t n = connection.read_some(buffer, sizeof buffer)) rest.append(buffer, n);
  EXPECT_EQ(rest, "REST");
  sender.join();
}

TEST(RequestBodyOverASocket, TheEndOfTheStreamEndsAWait) {
  SocketPair pair;
  platform::SocketConnection connection(std::move(pair.server));
  std::thread sender([&] {
    asio::write(pair.client, asio::buffer(std::string("abcde")));
    std::this_thread::sleep_for(30ms);
    pair.client.shutdown(tcp::socket::shutdown_send);
  });
  RequestBody body(connection, "");
  char buffer[10];
  // A stream shorter than the buffer gives a short count, 5 of 10, and the next read gives 0.
  EXPECT_EQ(body.read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(body.read(buffer, sizeof buffer), 0u);
  sender.join();
}

TEST(RequestBodyOverASocket, TheWakeDescriptorEndsAWait) {
  SocketPair pair;
  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  platform::SocketConnection connection(std::move(pair.server), wake[0]);
  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(::write(wake[1], "x", 1), 1);
  });
  RequestBody body(connection, "");
  char buffer[10];
  // The client sends nothing and stays open, so the byte in the pipe is what has to end this read.
  EXPECT_THROW(body.read(buffer, sizeof buffer), platform::Interrupted);
  waker.join();
  ::close(wake[0]);
  ::close(wake[1]);
}

}  // namespace
}  // namespace spinwatch::intake
