// The whole program under valgrind's memcheck: a template, an output file, a
// good stream, a broken one, a reset and another good stream, then Ctrl-C.
// Any memory error or leak makes valgrind end with status 99.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/source_client.h"
#include "support/temp_dir.h"

namespace spinwatch {
namespace {

using namespace testing_support;

TEST(Valgrind, EndToEndRunIsClean) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  output::testing::TempDir dir;
  std::ofstream(dir / "now.tpl")
      << "% for t in tracks:\n{{ t['artist'] }}: {{ t.get('title') }}\n% end\n";
  const std::uint16_t port = free_port();
  ChildProcess child({"/usr/bin/valgrind", "-q", "--leak-check=full", "--error-exitcode=99",
                      "--errors-for-leak-kinds=definite,indirect,possible", SPINWATCH_EXE, "-p",
                      std::to_string(port), "-o", dir / "now.txt", "-a", "-t", dir / "now.tpl"});
  const std::string listening = "Listening on port " + std::to_string(port) + ".\n";
  ASSERT_TRUE(child.wait_for_output(listening)) << child.out() << child.err();

  stream(port, three_tracks());
  stream(port, "not an Ogg stream at all");
  const int fd = connect_when_listening(port);
  ASSERT_GE(fd, 0);
  send_all(fd, SOURCE_HEAD + three_tracks().substr(0, AFTER_FIRST_HEADER));
  ASSERT_TRUE(child.wait_for_output(THREE_TRACK_LINES + "Artist One - Title & One\n"))
      << child.out();
  const linger abort_now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
  ::close(fd);
  stream(port, three_tracks());
  ASSERT_TRUE(
      child.wait_for_output(THREE_TRACK_LINES + "Artist One - Title & One\n" + THREE_TRACK_LINES))
      << child.out();

  child.interrupt();
  EXPECT_EQ(child.wait_exit(), 0) << child.err();
  EXPECT_TRUE(slurp(dir / "now.txt").starts_with("Artist One: Title &amp; One\n"))
      << slurp(dir / "now.txt");
}

}  // namespace
}  // namespace spinwatch
