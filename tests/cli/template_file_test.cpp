#include "cli/template_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace spinwatch::cli {
namespace {

namespace fs = std::filesystem;

class TemplateFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("spinwatch-template-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // NUL bytes, valid UTF-8 (a sparse file: nothing is written).
  std::string larger_than_a_template() {
    const std::string path = write("large.tpl", "");
    fs::resize_file(path, MAX_TEMPLATE_FILE_SIZE + 1);
    return path;
  }

  fs::path dir_;
};

TEST_F(TemplateFile, ReadsUtf8WithLineEndsMadeLineFeeds) {
  std::ostringstream out;
  EXPECT_EQ(_read_template_file(write("a.tpl", "a\r\nb\rc\n\xc3\xa9\r\r\n"), out),
            "a\nb\nc\n\xc3\xa9\n\n");
  EXPECT_EQ(_read_template_file(write("empty.tpl", ""), out), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(TemplateFile, EveryFailureGivesTheSameMessage) {
  const std::string cases[] = {
      (dir_ / "missing.tpl").string(),
      dir_.string(),                             // a directory
      write("latin1.tpl", "caf\xe9\n"),          // not UTF-8
      write("surrogate.tpl", "\xed\xa0\x80\n"),  // an encoded surrogate
      larger_than_a_template(),
#ifndef _WIN32
      "/dev/zero",  // never ends: read only up to the limit
#endif
  };
  for (const std::string& path : cases) {
    std::ostringstream out;
    EXPECT_EQ(_read_template_file(path, out), std::nullopt) << path;
    EXPECT_EQ(out.str(), "Error encountered while trying to read template file (" + path + ").\n");
  }
}

// The cap refuses no template that preparation accepts: the blanks around
// code are trimmed before preparation counts a line.
TEST_F(TemplateFile, ATemplateOverThePreparationBudgetInBlanksIsRead) {
  const std::string text =
      "% x = 'ok'" + std::string(lang::MAX_PREPARATION_MEMORY + 1024, ' ') + "\n{{ x }}\n";
  std::ostringstream out;
  const std::optional<std::string> read = _read_template_file(write("blanks.tpl", text), out);
  ASSERT_TRUE(read) << out.str();
  EXPECT_EQ(read->size(), text.size());
}

}  // namespace
}  // namespace spinwatch::cli
