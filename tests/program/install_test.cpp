// The library as another project uses it: install this build into a temporary
// prefix, build examples/print_tracks against it with find_package, and run
// that program against a source connection.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/source_client.h"

namespace spinwatch {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The leading space matters: this text is joined straight onto the quoted prefix path in the
// configure command. The flags go to both compiling and linking because a program that links an
// instrumented static library needs the sanitizer runtimes too.
const std::string EXTRA_FLAGS =
    " -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined "
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined";
#else
const std::string EXTRA_FLAGS;
#endif

// Reads in binary since it serves the Ogg fixture as well as the log. A file that cannot be opened
// gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command with its output in `log`; true when it succeeded.
bool run(const std::string& command, const fs::path& log) {
  // Appending lets the log gather the output of successive steps, so a failure shows what came
  // before it. The quotes allow spaces in the path, but a single quote in it would break the
  // command.
  return std::system((command + " >>'" + log.string() + "' 2>&1").c_str()) == 0;
}

// Sends a SOURCE request with the chained three-track stream, then ends.
bool send_stream(const std::string& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = false;
  // Gives up after 200 tries 50 ms apart, about ten seconds.
  for (int attempt = 0; attempt < 200 && !connected; ++attempt) {
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected) ::usleep(50'000);
  }
  // The audio follows the blank line at once, without waiting for the server's answer. The string
  // carries its length, so zero bytes in the Ogg data are sent too.
  const std::string request = "SOURCE /live HTTP/1.0\r\nContent-Type: application/ogg\r\n\r\n" +
                              slurp(fs::path(SPINWATCH_FIXTURES_DIR) / "three-tracks-chained.ogg");
  // A partial send counts as failure. MSG_NOSIGNAL turns a connection closed by the peer into an
  // error return; otherwise SIGPIPE would end the whole test process.
  const bool sent = connected && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                     static_cast<ssize_t>(request.size());
  ::shutdown(fd, SHUT_WR);
  char reply[256];
  // Shutting down only the write side marks the end of the stream while replies can still arrive.
  // Reading until the server closes or fails keeps this function from returning while the
  // connection is still in use.
  while (sent && ::recv(fd, reply, sizeof reply, 0) > 0) {
  }
  ::close(fd);
  return sent;
}

TEST(Install, ExampleBuildsAgainstTheInstalledPackageAndRuns) {
  const fs::path build_dir = fs::path(SPINWATCH_EXE).parent_path();
  // The process id keeps parallel runs apart, and the removal clears what an earlier process with
  // the same id left.
  const fs::path work =
      fs::temp_directory_path() / ("spinwatch-install-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path log = work / "log.txt";
  const fs::path prefix = work / "prefix";

  ASSERT_TRUE(
      run("cmake --install '" + build_dir.string() + "' --prefix '" + prefix.string() + "'", log))
      << slurp(log);
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "spinwatch"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "man" / "man1" / "spinwatch.1.gz"));
  const fs::path docs = prefix / "share" / "doc" / "spinwatch";
  for (const char* file :
       {"templates.md", "copyright", "changelog.gz", "examples/templates/overlay.html.tpl",
        "examples/templates/now-playing.json.tpl", "examples/print_tracks/CMakeLists.txt",
        "examples/print_tracks/print_tracks.cpp"})
    EXPECT_TRUE(fs::is_regular_file(docs / file)) << file;
  // Comparing whole sets makes an extra installed header fail as surely as a missing one, so a new
  // public header has to be added here. The directory's order plays no part.
  std::set<std::string> headers;
  for (const auto& entry : fs::directory_iterator(prefix / "include" / "spinwatch"))
    headers.insert(entry.path().filename().string());
  EXPECT_EQ(headers, (std::set<std::string>{"failure.h", "failure_base.h", "listener.h",
                                            "listener_options.h", "metadata.h", "version.h"}));

  const fs::path example_build = work / "example";
  // CMAKE_PREFIX_PATH leads find_package to the temporary installation.
  ASSERT_TRUE(run("cmake -S '" + std::string(SPINWATCH_SOURCE_DIR) +
                      "/examples/print_tracks' -B '" + example_build.string() +
                      "' -G Ninja -DCMAKE_PREFIX_PATH='" + prefix.string() + "'" + EXTRA_FLAGS,
                  log))
      << slurp(log);
  ASSERT_TRUE(run("cmake --build '" + example_build.string() + "'", log)) << slurp(log);

  const std::string port = std::to_string(testing_support::free_port());
  testing_support::ChildProcess example({(example_build / "print_tracks").string(), port});
  ASSERT_TRUE(example.wait_for_output("port " + port + "\n")) << example.out() << example.err();
  ASSERT_TRUE(send_stream(port));
  // The interrupt must wait for this text, or the example could stop before it had read any tags.
  ASSERT_TRUE(example.wait_for_output("Comment header")) << example.out() << example.err();
  example.interrupt();
  EXPECT_EQ(example.wait_exit(), 0);
  EXPECT_NE(example.out().find("  title = "), std::string::npos) << example.out();
  EXPECT_TRUE(example.out().ends_with("Stopped.\n")) << example.out();
  // A failed ASSERT returns before this line, so the directory and its log stay for inspection.
  fs::remove_all(work);
}

}  // namespace
}  // namespace spinwatch
