// The platform's calls through the interfaces that the rest of the program
// uses, written to run on every system: the Windows build runs them under Wine.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/guest.h"
#include "platform/interrupt.h"
#include "platform/serving_clients.h"
#include "platform/tcp_client.h"
#include "platform/tcp_server.h"
#include "support/temp_dir.h"

namespace spinwatch::platform {
namespace {

namespace fs = std::filesystem;
using output::testing::TempDir;
using testing::Clients;
using testing::read_to_end;

// Paths in the program are UTF-8 text; std::filesystem takes them as such
// only from char8_t (a plain string means the ANSI code page on Windows).
fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string read_bytes(const std::string& path) {
  std::ifstream file(utf8_path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Names as UTF-8 bytes (GoogleTest prints no char8_t strings).
std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A name beyond ASCII and beyond any one ANSI code page.
const std::string kName =
    "\xc3\x9c"
    "berspielung \xe2\x99\xab \xce\xbb.txt";  // Überspielung ♫ λ.txt

TEST(PlatformFiles, ReplaceWritesTheBytesAsTheyAreUnderAUtf8Name) {
  TempDir dir;
  const std::string path = dir.path().string() + "/" + kName;
  rewrite_file(path, "first");
  EXPECT_EQ(read_bytes(path), "first");
  // No line-end translation, and a zero byte is just a byte.
  const std::string bytes("second\nline\r\n\0end", 17);
  rewrite_file(path, bytes);
  EXPECT_EQ(read_bytes(path), bytes);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName})
      << "no temporary file is left behind";
}

TEST(PlatformFiles, ReplacingADirectoryFailsAndLeavesNothingBehind) {
  TempDir dir;
  fs::create_directory(dir.path() / "taken");
  EXPECT_THROW(rewrite_file(dir.path().string() + "/taken", "text"), std::system_error);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

#ifdef _WIN32
// A reader that holds the output file open, sharing reading and writing but
// not its deletion (as many do), does not cost the track: the replacement is
// tried again, then the file is written in place, which the reader sees.
TEST(PlatformFiles, AFileHeldOpenWithoutDeleteSharingIsWrittenInPlace) {
  TempDir dir;
  const std::string path = dir.path().string() + "/" + kName;
  rewrite_file(path, "old text that is longer");
  const HANDLE held = ::CreateFileW(utf8_path(path).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NO_THROW(rewrite_file(path, "new"));
  EXPECT_NO_THROW(rewrite_file(path, "newer"));
  char seen[64] = {};
  DWORD count = 0;
  EXPECT_TRUE(::ReadFile(held, seen, sizeof seen, &count, nullptr));
  EXPECT_EQ(std::string(seen, count), "newer");
  ::CloseHandle(held);
  EXPECT_EQ(read_bytes(path), "newer");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName})
      << "no temporary file is left behind";
}
#endif

TEST(PlatformFiles, PreparingTheOutputFile) {
  TempDir dir;
  const std::string root = dir.path().string();
  const std::string nested = root + "/\xc3\xa9t\xc3\xa9/deep/" + kName;  // été/deep/...
  create_parent_directories(nested);
  EXPECT_TRUE(fs::is_directory(utf8_path(root + "/\xc3\xa9t\xc3\xa9/deep")));
  create_parent_directories(nested);  // existing directories are fine

  EXPECT_FALSE(is_regular_file(nested));
  touch(nested);
  EXPECT_TRUE(is_regular_file(nested));
  EXPECT_TRUE(is_empty_regular_file(nested));
  EXPECT_EQ(read_bytes(nested), "");

  // Touching keeps the contents and sets the time to now.
  rewrite_file(nested, "kept");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(utf8_path(nested), long_ago);
  touch(nested);
  EXPECT_EQ(read_bytes(nested), "kept");
  EXPECT_FALSE(is_empty_regular_file(nested));
  EXPECT_GT(fs::last_write_time(utf8_path(nested)), long_ago + std::chrono::hours(47));

  EXPECT_FALSE(is_regular_file(root)) << "a directory";
  EXPECT_FALSE(is_empty_regular_file(root));
  touch(root);  // a directory's times can be set as well
  EXPECT_FALSE(is_regular_file(root + "/missing"));
}

TEST(PlatformServer, ServesInOrderReportsFailuresAndEndsOnAnInterrupt) {
  interrupt::LibraryInterruptScope scope;
  TcpServer server(0, interrupt::wake_fd());
  Clients clients;
  clients.send(server.port(), "one");
  const std::uint16_t failing = clients.send(server.port(), "two");
  clients.send(server.port(), "three");

  std::vector<std::string> served;
  std::ostringstream errors;
  server.serve(
      [&](Connection& connection) {
        served.push_back(read_to_end(connection));
        if (served.back() == "two") throw std::runtime_error("Not a valid ogg file!");
        if (served.back() == "three") interrupt::raise();  // Ctrl-C once done
      },
      errors);
  EXPECT_EQ(served, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(errors.str(), "Connection from 127.0.0.1:" + std::to_string(failing) +
                              " failed: Not a valid ogg file!\n");
}

// Raised where nothing waits, the interrupt still ends the wait that follows:
// the accept, and a read from a peer that stays silent.
TEST(PlatformServer, AnInterruptBeforeTheWaitStillEndsIt) {
  {
    interrupt::LibraryInterruptScope scope;
    TcpServer server(0, interrupt::wake_fd());
    interrupt::raise();
    int calls = 0;
    server.serve([&](Connection&) { ++calls; });
    EXPECT_EQ(calls, 0);
  }
  {
    interrupt::LibraryInterruptScope scope;
    TcpServer server(0, interrupt::wake_fd());
    asio::io_context io;
    asio::ip::tcp::socket silent(io);
    silent.connect({asio::ip::make_address_v4("127.0.0.1"), server.port()});
    bool read_returned = false;
    std::ostringstream errors;
    server.serve(
        [&](Connection& connection) {
          interrupt::raise();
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

// A guest that answers each line at once, except "stream", which asks for the
// thread; its stream is read to its end, then the serving stops.
class LineGuest : public Guest {
 public:
  explicit LineGuest(std::string& streamed) : streamed_(streamed) {}
  GuestStep take(std::string_view bytes, bool ended, bool streaming, std::string& reply) override {
    line_.append(bytes);
    const std::size_t end = line_.find('\n');
    if (end == std::string::npos) return ended ? GuestStep::close : GuestStep::read_more;
    const std::string line = line_.substr(0, end);
    if (line != "stream") {
      reply = "got " + line + "\n";
      return GuestStep::close;
    }
    reply = streaming ? "busy\n" : "streaming\n";
    return streaming ? GuestStep::close : GuestStep::stream;
  }
  void stream(Connection& connection) override {
    streamed_ = line_.substr(line_.find('\n') + 1) + read_to_end(connection);
    interrupt::raise();
  }

 private:
  std::string& streamed_;
  std::string line_;
};

std::string read_line(asio::ip::tcp::socket& socket) {
  std::string text;
  asio::read_until(socket, asio::dynamic_buffer(text), '\n');
  return text;
}

// The lobby's own poll (WSAPoll on Windows): short requests are answered while
// a stream holds the thread, on both doors, and a second stream is refused.
TEST(PlatformServer, ServesShortRequestsWhileAStreamHoldsTheThread) {
  interrupt::LibraryInterruptScope scope;
  TcpServer server(0, interrupt::wake_fd());
  server.open_side_door(0);
  std::string streamed;
  std::vector<std::string> replies;
  std::thread client([&] {
    asio::io_context io;
    const auto endpoint = [](std::uint16_t port) {
      return asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    };
    const auto ask = [&](std::uint16_t port, const std::string& text) {
      asio::ip::tcp::socket socket(io);
      socket.connect(endpoint(port));
      asio::write(socket, asio::buffer(text));
      return read_line(socket);
    };
    asio::ip::tcp::socket source(io);
    source.connect(endpoint(server.port()));
    asio::write(source, asio::buffer(std::string("stream\nfirst half,")));
    replies.push_back(read_line(source));
    replies.push_back(ask(server.port(), "title one\n"));
    replies.push_back(ask(server.side_port(), "title two\n"));
    replies.push_back(ask(server.port(), "stream\n"));
    asio::write(source, asio::buffer(std::string(" second half")));
    source.shutdown(asio::ip::tcp::socket::shutdown_send);
  });
  std::ostringstream errors;
  server.serve_guests([&](std::size_t) { return std::make_unique<LineGuest>(streamed); }, errors);
  client.join();
  EXPECT_EQ(replies, (std::vector<std::string>{"streaming\n", "got title one\n", "got title two\n",
                                               "busy\n"}));
  EXPECT_EQ(streamed, "first half, second half");
  EXPECT_EQ(errors.str(), "");
}

TEST(PlatformServer, APortInUseIsRefused) {
  TcpServer first(0, NO_POLL_HANDLE);
  const std::uint16_t port = first.port();
  try {
    TcpServer second(port, NO_POLL_HANDLE);
    ADD_FAILURE() << "a second server on port " << port;
  } catch (const PortUnavailable& failure) {
    // In the system's own words, as UTF-8 (Windows' text stands in where
    // Wine's message table has none).
    EXPECT_EQ(failure.what(), "Cannot listen on port " + std::to_string(port) + ": " +
#ifdef _WIN32
                                  "Only one usage of each socket address (protocol/network "
                                  "address/port) is normally permitted"
#else
                                  "Address already in use"
#endif
    );
  }
  first.close();
  EXPECT_NO_THROW(TcpServer again(port, NO_POLL_HANDLE));
}

// The client side that --from uses: a name and an address both connect,
// bytes go both ways, and every wait ends for the interrupt, the idle limit or
// the bound given.
TEST(PlatformClient, ConnectsReadsWritesAndGivesUpAsAsked) {
  using namespace std::chrono_literals;
  interrupt::LibraryInterruptScope scope;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t port = acceptor.local_endpoint().port();
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const std::unique_ptr<Connection> client =
        connect_tcp(host, port, interrupt::wake_fd(), 5s, 200ms);
    asio::ip::tcp::socket server = acceptor.accept();
    asio::write(server, asio::buffer(std::string("hello")));
    client->write_all("GET", 3);
    std::string got(5, '\0');
    std::size_t count = 0;
    while (count < got.size()) count += client->read_some(got.data() + count, got.size() - count);
    EXPECT_EQ(got, "hello");
    std::string request(3, '\0');
    asio::read(server, asio::buffer(request));
    EXPECT_EQ(request, "GET");
    // The server says nothing more: the idle limit ends the read.
    char byte;
    try {
      client->read_some(&byte, 1);
      ADD_FAILURE() << "read from a silent server returned";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::timed_out);
    }
    // And Ctrl-C ends a read at once, whatever the limit.
    interrupt::raise();
    EXPECT_THROW(client->read_some(&byte, 1), Interrupted);
    interrupt::drain();
  }
  acceptor.close();
  try {
    connect_tcp("127.0.0.1", port, interrupt::wake_fd(), 5s, 5s);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const std::system_error& error) {
    EXPECT_TRUE(std::string(error.what())
                    .starts_with("cannot connect to 127.0.0.1 port " + std::to_string(port) + ": "))
        << error.what();
  }

  EXPECT_EQ(interrupt::wait_within(NO_POLL_HANDLE, 0, 20ms), interrupt::Wait::timed_out);
  interrupt::raise();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(interrupt::wait_within(NO_POLL_HANDLE, 0, 60s), interrupt::Wait::interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // A name look-up, which runs on a thread of its own, ends for it too.
  EXPECT_THROW(connect_tcp("localhost", port, interrupt::wake_fd(), 5s, 5s), Interrupted);
}

}  // namespace
}  // namespace spinwatch::platform
