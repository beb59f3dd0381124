/*
 * Checks how a server claims, refuses and gives up its port, and that an interrupt scope puts back
 * the SIGINT handling it found.
 */
#include "platform/tcp_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/interrupt.h"

namespace spinwatch::platform {
namespace {

// Serving itself, portable, is in any_system_test.cpp.

TEST(TcpServer, PortZeroLetsTheSystemChoose) {
  TcpServer server(0, -1);
  EXPECT_NE(server.port(), 0);
}

TEST(TcpServer, RefusesAPortInUseAndPortsOutOfRange) {
  // Lives through the loop, so its port stays taken while the first case tries it.
  TcpServer first(0, -1);
  const std::int64_t taken = first.port();
  struct Case {
    // Wider than a port number: in 16 bits 65536 would wrap to 0 and -1 to 65535, both in range.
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
    } catch (const PortUnavailable& error) {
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

TEST(Interrupt, LibraryScopeRestoresThePreviousDisposition) {
  struct sigaction ignore {};
  // Not the default, so a scope that merely reset SIGINT to SIG_DFL would fail the last check.
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
  {
    interrupt::LibraryInterruptScope scope;
    struct sigaction during {};
    ::sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_IGN);
  }
  // One call both reads what the scope left and restores the handling from before the test.
  struct sigaction after {};
  ::sigaction(SIGINT, &saved, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace spinwatch::platform
