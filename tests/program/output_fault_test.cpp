// The running program with an output file it cannot write. Each track still
// gets its console line; its file step fails with the writer's message on the
// console, and the stream goes on: every track tries the file again, no
// connection fails, and the program serves on and ends normally.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using namespace testing_support;

struct Fault {
  std::string name;
  std::string path;
  std::string at_start;  // what construction prints
  std::string failure;   // the writer's reason, after the path
};

TEST(OutputFault, EveryTrackIsPrintedAndTriesTheFileAgain) {
  output::testing::TempDir dir;
  std::ofstream(dir / "plain") << "a regular file";
  std::filesystem::create_directory(dir / "folder");
  const std::string parent_is_file = dir / "plain/now.txt";
  const std::string folder = dir / "folder";
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Fault& fault : std::vector<Fault>{
           {"parent is a regular file", parent_is_file,
            "Error encountered while trying to write to " + parent_is_file + ".\n",
            "cannot write " + parent_is_file + ": Not a directory"},
           {"path names a directory", folder,
            folder + " is a directory!\nError encountered while trying to write to " + folder +
                ".\n",
            "cannot write " + folder + ": Is a directory"},
           // Waiting for a reader would hold up the stream, and Ctrl-C could not end the wait.
           {"named pipe that nothing reads", fifo,
            fifo + " is a directory!\nError encountered while trying to write to " + fifo + ".\n",
            "cannot write " + fifo +
                ": nothing is reading from this named pipe; start the program that reads it "
                "first: No such device or address"},
           // Root may open it, but not write to it, nor make files in /proc.
           {"file that cannot be written", "/proc/version", "",
            std::string("cannot write /proc/version: ") +
                (::geteuid() == 0 ? "Input/output error" : "Permission denied")},
       }) {
    SCOPED_TRACE(fault.name);
    const std::uint16_t port = free_port();
    ChildProcess child({SPINWATCH_EXE, "-p", std::to_string(port), "-o", fault.path, "-a"});
    const std::string start = fault.at_start + "Listening on port " + std::to_string(port) +
                              ".\nOutputting to " + fault.path + "\n";
    ASSERT_TRUE(child.wait_for_output(start)) << child.out();
    const std::string failed =
        "Error encountered while trying to write to " + fault.path + ": " + fault.failure + "\n";
    std::string expected = start;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      stream(port, three_tracks());  // ends when the server has closed it
      for (const char* line : {"Artist One - Title & One\n",
                               "\xc3\x84rtist Zwei - T\xc3\xaftle <2>\n", "Artist 3 - Title 3\n"})
        expected += line + failed;
      ASSERT_TRUE(child.wait_for_output(expected)) << child.out();
    }
    child.interrupt();
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.out(), expected + "\n Exiting\n");
    EXPECT_EQ(child.err(), "");  // no connection failed
    EXPECT_TRUE(fault.path != folder || std::filesystem::is_directory(folder));
    EXPECT_TRUE(fault.path != fifo ||
                std::filesystem::status(fifo).type() == std::filesystem::file_type::fifo);
  }
  EXPECT_EQ(slurp(dir / "plain"), "a regular file");  // left as it was
}

}  // namespace
}  // namespace spinwatch
