/*
 * Runs the built program through a shell and compares its whole standard output.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string run_and_capture(const std::string& command) {
  // The deleter closes the pipe on return; the command's exit status is dropped.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 256> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

TEST(Version, PrintsNameAndVersion) {
  // The version is spelled out, so it must change with the program's.
  EXPECT_EQ(run_and_capture(std::string(SPINWATCH_EXE) + " -v"), "spinwatch 1.0.0\n");
}

}  // namespace
