#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/interrupt.h"

namespace spinwatch::platform {
namespace {

// A client socket connected to 127.0.0.1:port. The connection completes in the
// listening queue, so tests can connect before serve() runs on this thread.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("connect failed");
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    local_port_ = ntohs(local.sin_port);
  }
  ~Client() { ::close(fd_); }

  // Sends `text` and ends the sending side, as a source that has finished.
  void send_and_finish(const std::string& text) {
    ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    ::shutdown(fd_, SHUT_WR);
  }
  std::uint16_t local_port() const { return local_port_; }

 private:
  int fd_;
  std::uint16_t local_port_ = 0;
};

std::string read_to_end(Connection& connection) {
  std::string text;
  char buffer[256];
  while (std::size_t n = connection.read_some(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

TEST(TcpServer, PortZeroLetsTheSystemChoose) {
  TcpServer server(0, -1);
  EXPECT_NE(server.port(), 0);
}

TEST(TcpServer, RefusesAPortInUseAndPortsOutOfRange) {
  TcpServer first(0, -1);
  const std::int64_t taken = first.port();
  struct Case {
    std::int64_t port;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {taken, "Cannot listen on port " + std::to_string(taken) + ": Address already in use"},
           {65536, "Cannot listen on port 65536: ports run from 0 to 65535"},
           {-1, "Cannot listen on port -1: ports run from 0 to 65535"},
       }) {
    try {
      TcpServer second(c.port, -1);
      ADD_FAILURE() << "port " << c.port << " was bound";
    } catch (const BindError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.port(), c.port);
    }
  }
}

TEST(TcpServer, ClosingFreesThePortAndTwiceIsHarmless) {
  TcpServer server(0, -1);
  const std::uint16_t port = server.port();
  server.close();
  server.close();
  EXPECT_NO_THROW(TcpServer again(port, -1));
}

// Connections wait in the queue while one is served, are served in their order,
// and a failing one is reported with the peer's address while serving goes on.
TEST(TcpServer, ServesQueuedConnectionsInOrderAndReportsFailures) {
  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  TcpServer server(0, wake[0]);
  Client first(server.port()), failing(server.port()), last(server.port());
  first.send_and_finish("one");
  failing.send_and_finish("two");
  last.send_and_finish("three");

  std::vector<std::string> served;
  std::ostringstream errors;
  server.serve(
      [&](Connection& connection) {
        served.push_back(read_to_end(connection));
        if (served.back() == "two") throw std::runtime_error("Not a valid ogg file!");
        if (served.back() == "three") {
          ASSERT_EQ(::write(wake[1], "x", 1), 1);  // stop once done
        }
      },
      errors);

  EXPECT_EQ(served, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(errors.str(), "Connection from 127.0.0.1:" + std::to_string(failing.local_port()) +
                              " failed: Not a valid ogg file!\n");
  ::close(wake[0]);
  ::close(wake[1]);
}

// SIGINT taken by the library's handler, raised where no call is blocking: the
// wait that follows must still end. Once before serving starts, once inside a
// connection whose peer then stays silent.
TEST(TcpServer, SigintBeforeABlockingWaitStillEndsIt) {
  {
    interrupt::LibraryInterruptScope scope;
    TcpServer server(0, interrupt::wake_fd());
    std::raise(SIGINT);
    int calls = 0;
    server.serve([&](Connection&) { ++calls; });
    EXPECT_EQ(calls, 0);
  }
  {
    interrupt::LibraryInterruptScope scope;
    TcpServer server(0, interrupt::wake_fd());
    Client silent(server.port());
    std::ostringstream errors;
    bool read_returned = false;
    server.serve(
        [&](Connection& connection) {
          std::raise(SIGINT);
          char byte;
          connection.read_some(&byte, 1);
          read_returned = true;
        },
        errors);
    EXPECT_FALSE(read_returned);
    EXPECT_EQ(errors.str(), "");
  }
  EXPECT_FALSE(interrupt::pending()) << "the scope leaves no interrupt behind";
}

TEST(Interrupt, LibraryScopeRestoresThePreviousDisposition) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
  {
    interrupt::LibraryInterruptScope scope;
    struct sigaction during {};
    ::sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGINT, &saved, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace spinwatch::platform
