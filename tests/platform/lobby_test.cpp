#include "platform/lobby.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace spinwatch::platform {
namespace {

// Answers whatever came in one piece and closes.
class ReplyGuest : public Guest {
 public:
  explicit ReplyGuest(std::vector<std::string>& taken) : taken_(taken) {}
  GuestStep take(std::string_view bytes, bool, bool, std::string& reply) override {
    taken_.emplace_back(bytes);
    reply = "got " + std::string(bytes);
    return GuestStep::close;
  }
  void stream(Connection&) override {}

 private:
  std::vector<std::string>& taken_;
};

// Waits until the peer's system has acknowledged all that `socket` sent: the
// bytes then wait in the connection that the lobby has yet to accept.
void wait_until_acknowledged(asio::ip::tcp::socket& socket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    if (info.tcpi_unacked == 0) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bytes were never acknowledged";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Beside a stream the lobby is stepped only between two reads of it: a request
// that came with its connection is served in the step that accepts it, not one
// read of the stream later.
TEST(Lobby, ServesARequestInTheStepThatAcceptsItsConnection) {
  asio::io_context io;
  asio::ip::tcp::acceptor door(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  door.non_blocking(true);
  std::vector<std::string> taken;
  std::ostringstream errors;
  Lobby lobby(
      {&door}, [&](std::size_t) { return std::make_unique<ReplyGuest>(taken); }, errors);

  asio::ip::tcp::socket client(io);
  client.connect(door.local_endpoint());
  asio::write(client, asio::buffer(std::string("title one\n")));
  wait_until_acknowledged(client);

  std::vector<pollfd> fds;
  lobby.watch(fds);
  ASSERT_EQ(poll_handles(fds.data(), fds.size(), 10'000), 1) << "the door is ready";
  EXPECT_FALSE(lobby.step(fds.data(), true));
  ASSERT_EQ(taken, std::vector<std::string>{"title one\n"});
  std::string reply;
  std::error_code ended;
  asio::read(client, asio::dynamic_buffer(reply), ended);
  EXPECT_EQ(reply, "got title one\n");
  EXPECT_EQ(ended, asio::error::eof);
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace spinwatch::platform
