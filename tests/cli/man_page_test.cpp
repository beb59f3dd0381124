#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/options.h"
#include "spinwatch/version.h"

namespace spinwatch::cli {
namespace {

// The man page as plain text: roff's escaped hyphens made plain, lines joined.
std::string man_page_text() {
  std::ifstream in(std::string(SPINWATCH_SOURCE_DIR) + "/man/spinwatch.1");
  std::string text, line;
  while (std::getline(in, line)) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
      plain += line[i];
    }
    text += plain + ' ';
  }
  return text;
}

// Keeps the man page in step with --help: every option, its value name and its
// help text, the description and the closing note.
TEST(ManPage, HoldsWhatTheHelpSays) {
  const std::string page = man_page_text();
  ASSERT_FALSE(page.empty());
  // The title line names the version of project(), the one place it is set.
  EXPECT_NE(page.find(std::string("\"spinwatch ") + VERSION + "\""), std::string::npos);
  EXPECT_NE(page.find(DESCRIPTION), std::string::npos);
  std::istringstream sentences(epilog());
  for (std::string sentence; std::getline(sentences, sentence, '.');)
    EXPECT_NE(page.find(sentence.substr(sentence.find_first_not_of(' '))), std::string::npos)
        << sentence;
  for (const CLI::Option* option : parser().get_options()) {
    const std::string name = "--" + option->get_lnames().front();
    EXPECT_NE(page.find(name), std::string::npos) << name;
    EXPECT_NE(page.find(option->get_type_name()), std::string::npos) << name;
    std::istringstream help(option->get_description());
    for (std::string sentence; std::getline(help, sentence, '.');) {
      if (sentence.find_first_not_of(' ') == std::string::npos) continue;
      EXPECT_NE(page.find(sentence.substr(sentence.find_first_not_of(' '))), std::string::npos)
          << name << ": " << sentence;
    }
  }
}

// What a newcomer otherwise learns only from the README or by surprise.
TEST(ManPage, NotesCoverAppendQuietAndLibshoutClients) {
  const std::string page = man_page_text();
  const std::size_t notes = page.find(".SH NOTES");
  ASSERT_NE(notes, std::string::npos);
  const std::string section = page.substr(notes, page.find(".SH", notes + 1) - notes);
  for (const char* piece :
       {"starts afresh at the first track", "hides the start-up lines", "OPTIONS *",
        "--tls-mode disabled", "template now.tpl, line 1:", "--check"})
    EXPECT_NE(section.find(piece), std::string::npos) << piece;
}

}  // namespace
}  // namespace spinwatch::cli
