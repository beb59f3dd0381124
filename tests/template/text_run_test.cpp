#include "template/text_run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "template/program_dump.h"

namespace spinwatch::template_ {
namespace {

using testing::dump_piece;

std::vector<std::string> pieces_of(const std::string& run, int first_line = 1) {
  std::vector<std::string> out;
  for (const auto& piece : text_run_pieces(run, first_line)) out.push_back(dump_piece(piece));
  return out;
}

struct RunCase {
  std::string run;
  std::vector<std::string> pieces;
};

TEST(TextRun, FindsInlineExpressions) {
  const std::vector<RunCase> cases = {
      {"{{artist}} - {{title}}", {"E'artist'@1", "T' - '@1", "E'title'@1"}},
      {"plain text", {"T'plain text'@1"}},
      {"{{  artist\t}}", {"E'artist'@1"}},
      // raw: blanks around the `!` make no difference
      {"{{!artist}}", {"R'artist'@1"}},
      {"{{ ! artist }}", {"R'artist'@1"}},
      {"50% {{x}}", {"T'50% '@1", "E'x'@1"}},
      // `}}` inside a string literal does not end the expression
      {"{{ 'a}}b' }}!", {"E''a}}b''@1", "T'!'@1"}},
      {"{{ \"}}\" + '}}' }}", {"E'\"}}\" + '}}''@1"}},
      {"{{ x['k'] }}", {"E'x['k']'@1"}},
      // the first `}}` after the stretch ends it
      {"{{x}}}}", {"E'x'@1", "T'}}'@1"}},
      {"{{{x}}}", {"E'{x'@1", "T'}'@1"}},
      // no end: the `{{` is text, and the scan goes on from the next character
      {"{{ x", {"T'{{ x'@1"}},
      {"a }} b", {"T'a }} b'@1"}},
      {"{{ x\n}}", {"T'{{ x\\n}}'@1"}},
      {"{{{{ x }}", {"E'{{ x'@1"}},
      {"{{ a\n{{b}}", {"T'{{ a\\n'@1", "E'b'@2"}},
      // a lone apostrophe or quote keeps the `{{` as text
      {"{{ it's }}", {"T'{{ it's }}'@1"}},
      {"{{ say \" }} {{x}}", {"T'{{ say \" }} '@1", "E'x'@1"}},
      {"it's {{x}}", {"T'it's '@1", "E'x'@1"}},
      // a string literal may carry an expression over a line break
      {"{{ '''a\nb''' }}\n{{c}}", {"E''''a\\nb''''@1", "T'\\n'@2", "E'c'@3"}},
      // a tripled literal runs on to later quotes when only that ends the expression
      {"{{ '''a''' b ''' }}", {"E''''a''' b ''''@1"}},
      {"{{ '''a''' }} b ''' }}", {"E''''a''''@1", "T' b ''' }}'@1"}},
      // every character outside expressions is kept, carriage returns included
      {"a\r\n\tb\n", {"T'a\\r\\n\tb\\n'@1"}},
      {"a\n{{x}}\nb{{y}}", {"T'a\\n'@1", "E'x'@2", "T'\\nb'@2", "E'y'@3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pieces_of(c.run), c.pieces) << "run: " << c.run;
  }
}

TEST(TextRun, JoinsOnlyTheLastLineEndingInTwoBackslashes) {
  const std::vector<RunCase> cases = {
      {"a, \\\\\n", {"T'a, '@1"}}, {"a, \\\\\r\n", {"T'a, '@1"}},
      {"{{x}}\\\\\n", {"E'x'@1"}}, {"\\\\\n", {}},
      {"a\\\n", {"T'a\\\\n'@1"}},  {"a\\\\\nb\n", {"T'a\\\\\\nb\\n'@1"}},
      {"a\\\\", {"T'a\\\\'@1"}},   {"a\\\\\n\n", {"T'a\\\\\\n\\n'@1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pieces_of(c.run), c.pieces) << "run: " << c.run;
  }
}

TEST(TextRun, LinesCountFromTheRunsFirstLine) {
  EXPECT_EQ(pieces_of("a\n{{x}}", 7), (std::vector<std::string>{"T'a\\n'@7", "E'x'@8"}));
}

TEST(TextRun, EmptyExpressionFailsNamingItsLine) {
  for (std::string run : {"{{}}", "{{   }}", "{{\t}}", "{{!}}", "{{ ! }}"}) {
    try {
      text_run_pieces("text\n" + run, 4);
      ADD_FAILURE() << "no failure for " << run;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("line 5: SyntaxError: empty expression"),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace spinwatch::template_
