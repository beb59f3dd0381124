#include "cli/template_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace spinwatch::cli {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The system's own words for ERROR_FILE_NOT_FOUND: Wine's, or Windows'.
const std::string MISSING_FILE_REASON =
    ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr
        ? "File not found"
        : "The system cannot find the file specified";
#endif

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
  // Notepad's byte order mark goes, so that a code line 1 is still one; a
  // mark further on is a character of the text.
  EXPECT_EQ(_read_template_file(write("bom.tpl", "\xef\xbb\xbf% x = 1\r\n\xef\xbb\xbf{{x}}"), out),
            "% x = 1\n\xef\xbb\xbf{{x}}");
  EXPECT_EQ(_read_template_file(write("bom-only.tpl", "\xef\xbb\xbf"), out), "");
  EXPECT_EQ(out.str(), "");
}

TEST_F(TemplateFile, AFileThatCannotBeReadIsReportedWithItsReason) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::string too_large = "File too large (a template file may hold at most " +
                                std::to_string(MAX_TEMPLATE_FILE_SIZE >> 20) + " MiB)";
  const Case cases[] = {
#ifdef _WIN32
      {(dir_ / "missing.tpl").string(), MISSING_FILE_REASON},
#else
      {(dir_ / "missing.tpl").string(), "No such file or directory"},
      {"/dev/zero", too_large},  // never ends: read only up to the limit
#endif
      {dir_.string(), "Is a directory"},
      {larger_than_a_template(), too_large},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(_read_template_file(c.path, out), std::nullopt) << c.path;
    EXPECT_EQ(out.str(), "Error encountered while trying to read template file (" + c.path +
                             ").\nThe file cannot be read: " + c.reason + ".\n");
  }
}

// The first bad byte by line and column as an editor counts them: lines by
// any line end, columns in characters, the byte order mark not one of them.
TEST_F(TemplateFile, AFileThatIsNotUtf8IsReportedWhereItsFirstBadByteIs) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string where;
  };
  const Case cases[] = {
      {"cp1252", "caf\xe9 {{title}}\n",
       "line 1, column 4 holds the byte 0xE9 (invalid continuation byte)"},
      {"cut off at the end", "caf\xe9",
       "line 1, column 4 holds the byte 0xE9 (unexpected end of data)"},
      {"after other line ends and characters", "a\r\nb\r\xc3\xa9t\x80\n",
       "line 3, column 3 holds the byte 0x80 (invalid start byte)"},
      {"after a byte order mark",
       "\xef\xbb\xbf"
       "ab\xff",
       "line 1, column 3 holds the byte 0xFF (invalid start byte)"},
      {"UTF-16", "\xff\xfe%\x00", "line 1, column 1 holds the byte 0xFF (invalid start byte)"},
      {"an encoded surrogate", "\n\xed\xa0\x80",
       "line 2, column 1 holds the byte 0xED (invalid continuation byte)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("bad.tpl", c.bytes);
    std::ostringstream out;
    EXPECT_EQ(_read_template_file(path, out), std::nullopt);
    EXPECT_EQ(out.str(), "Error encountered while trying to read template file (" + path +
                             ").\nThe file is not UTF-8: " + c.where +
                             ". Save it as UTF-8 (Notepad: File, Save as, Encoding UTF-8).\n");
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
