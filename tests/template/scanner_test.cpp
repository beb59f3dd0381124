#include "template/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "template/program_dump.h"

namespace spinwatch::template_ {
namespace {

using testing::dump;
using Lines = std::vector<std::string>;

struct ScanCase {
  std::string source;
  Lines program;
};

void expect_programs(const std::vector<ScanCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(dump(scan_template(c.source)), c.program) << "source: " << c.source;
  }
}

TEST(Scanner, ClassifiesLines) {
  expect_programs({
      {"plain {{x}}\n", {"o0@1 T'plain '@1 E'x'@1 T'\\n'@1"}},
      // the blanks before `%` belong to nothing
      {"a\n  \t% x = 1\nb\n", {"o0@1 T'a\\n'@1", "c0@2 x = 1", "o0@3 T'b\\n'@3"}},
      {"%x\n%\n% # note\n", {"c0@1 x", "c0@2 ", "c0@3  # note"}},
      // escaped lines are text without the backslash, in the same run
      {"a\n  \\% b {{c}}\n\\<% d\ne", {"o0@1 T'a\\n  % b '@1 E'c'@2 T'\\n<% d\\ne'@2"}},
      // two backslashes make no escape; other characters before the token make text
      {"\\\\% x\n", {"o0@1 T'\\\\% x\\n'@1"}},
      {"\f% x\n", {"o0@1 T'\f% x\\n'@1"}},
      {"a % b\na <% b\n", {"o0@1 T'a % b\\na <% b\\n'@1"}},
      {"100%\n", {"o0@1 T'100%\\n'@1"}},
      // a code line at the end of the source, with no line feed
      {"a\n%x", {"o0@1 T'a\\n'@1", "c0@2 x"}},
  });
}

TEST(Scanner, BlockKeywordsGiveDepths) {
  expect_programs({
      {"% if x:\nA\n% else:\nB\n% end\nC\n",
       {"c0@1 if x:", "o1@2 T'A\\n'@2", "c0@3 else:", "o1@4 T'B\\n'@4", "c1@5 ", "o0@6 T'C\\n'@6"}},
      {"% if a:\n% elif b:\n% except:\n% finally:\n% end",
       {"c0@1 if a:", "c0@2 elif b:", "c0@3 except:", "c0@4 finally:", "c1@5 "}},
      {"% for t in tracks:\n% if t:\n{{t}}\n% end\n% end\n",
       {"c0@1 for t in tracks:", "c1@2 if t:", "o2@3 E't'@3 T'\\n'@3", "c2@4 ", "c1@5 "}},
      // every opener word; with an opening parenthesis right after the word
      {"%while 1:\n%with x:\n%try:\n%def f():\n%class C:\n%if(x):\n",
       {"c0@1 while 1:", "c1@2 with x:", "c2@3 try:", "c3@4 def f():", "c4@5 class C:",
        "c5@6 if(x):"}},
      // longer words, words followed by a letter of another script or a digit: plain code
      {"% iffy = 1\n% for_each = 2\n% ifé = 3\n% elif2 = 4\n% If x:\nA",
       {"c0@1 iffy = 1", "c0@2 for_each = 2", "c0@3 ifé = 3", "c0@4 elif2 = 4",
        "c0@5 If x:", "o0@6 T'A'@6"}},
      // an opener only counts at the start of a code line
      {"% x = 1; if y: z\nA", {"c0@1 x = 1; if y: z", "o0@2 T'A'@2"}},
      // an opener without end keeps its block open to the end
      {"% for t in tracks:\nA\n% x = 1\nB",
       {"c0@1 for t in tracks:", "o1@2 T'A\\n'@2", "c1@3 x = 1", "o1@4 T'B'@4"}},
  });
}

TEST(Scanner, RecognisesEndByItsShape) {
  expect_programs({
      // an `end` line sits at the depth of the body it closes; with blanks
      // before the `%` and none after it
      {"% if x:\nA\n  % end\nB\n%end\nC",
       {"c0@1 if x:", "o1@2 T'A\\n'@2", "c1@3 ", "o0@4 T'B\\n'@4", "c0@5 ", "o0@6 T'C'@6"}},
      // followed by a comment, a semicolon, a block close, blanks, CR LF
      {"% if x:\n% end # done\n", {"c0@1 if x:", "c1@2  # done"}},
      {"% if x:\n% end ; y = 1\n", {"c0@1 if x:", "c1@2 ; y = 1"}},
      {"% if x:\n% end\t \r\nA", {"c0@1 if x:", "c1@2 ", "o0@3 T'A'@3"}},
      {"<% if x:\nend %>\nA", {"c0@1 if x:", "c1@2 ", "o0@3 T'A'@3"}},
      // at a semicolon: the statement and its block close on one line
      {"% if x: y = 1; end\nA", {"c0@1 if x: y = 1", "o0@2 T'A'@2"}},
      {"% if x: y = 1 ;  end ; z\nA", {"c0@1 if x: y = 1 ; z", "o0@2 T'A'@2"}},
      {"% for t in tracks:\n% y = 1; end\nA",
       {"c0@1 for t in tracks:", "c1@2 y = 1", "o0@3 T'A'@3"}},
      // a statement after `end` on its line stays deeper
      {"% if x:\n% end; y = 1\n", {"c0@1 if x:", "c1@2 ; y = 1"}},
      // not `end`: plain code, depth unchanged
      {"% if x:\n% endless = 1\n% end x\n% x end\n% end()\n% end %> x\nA",
       {"c0@1 if x:", "c1@2 endless = 1", "c1@3 end x", "c1@4 x end", "c1@5 end()", "c1@6 end %> x",
        "o1@7 T'A'@7"}},
      // a block close in a code line is plain code
      {"% if x:\n% end %>\nA", {"c0@1 if x:", "c1@2 %>", "o0@3 T'A'@3"}},
      // `end` counts whatever the bracket depth
      {"% x = [1; end\nA", {"c0@1 x = [1 +", "o0@2 T'A'@2"}},
  });
}

TEST(Scanner, SurplusEndPlacesLinesAtDepthZero) {
  expect_programs({
      {"% end\nA\n% if x:\nB\n% end\n% end\n% if y:\nC",
       {"c0@1 ", "o0@2 T'A\\n'@2", "c0@3 if x:", "o0@4 T'B\\n'@4", "c0@5 ", "c0@6 ",
        "c0@7 if y:", "o0@8 T'C'@8"}},
  });
}

TEST(Scanner, ReadsCodeBlocks) {
  expect_programs({
      {"<% x = 1 %>\nA\n", {"c0@1 x = 1", "o0@2 T'A\\n'@2"}},
      // a block close followed by other characters does not close
      {"<% x = 1 %> y\nz = 2\n%>  \nA", {"c0@1 x = 1 %> y", "c0@2 z = 2", "c0@3 ", "o0@4 T'A'@4"}},
      // nor does a comment that does not end with the close; one that does, closes
      {"<% x = 1 # %> no\ny = 2 # done %>  \nA",
       {"c0@1 x = 1 # %> no", "c0@2 y = 2 # done %>", "o0@3 T'A'@3"}},
      // every line up to the close is code, also one that begins with `%` or `<%`
      {"<%\nif x:\n% y\n<% z\nend\n%>\nA",
       {"c0@1 ", "c0@2 if x:", "c1@3 % y", "c1@4 <% z", "c1@5 ", "c0@6 ", "o0@7 T'A'@7"}},
      // a block that never closes takes the rest of the source, text included
      {"<% x = 1\nA {{y}}\n", {"c0@1 x = 1", "c0@2 A {{y}}"}},
      // the block starts only as the first thing on its line
      {"a <% x %>\n", {"o0@1 T'a <% x %>\\n'@1"}},
  });
}

TEST(Scanner, IndentationInsideABlockDoesNotMatter) {
  auto indented =
      dump(scan_template("<%\n    if x:\n\t\ty = 1\n    else:\n  y = 2\n    end\n%>\n"));
  auto flat = dump(scan_template("<%\nif x:\ny = 1\nelse:\ny = 2\nend\n%>\n"));
  EXPECT_EQ(indented, flat);
  EXPECT_EQ(flat, (Lines{"c0@1 ", "c0@2 if x:", "c1@3 y = 1", "c0@4 else:", "c1@5 y = 2", "c1@6 ",
                         "c0@7 "}));
}

TEST(Scanner, CarriageReturnsInCodeGiveTheSameProgram) {
  auto crlf = scan_template("% if x:\r\nA\r\n% end\r\n<% y = 1 %>\r\nB\r\n");
  auto lf = scan_template("% if x:\nA\n% end\n<% y = 1 %>\nB\n");
  ASSERT_EQ(crlf.size(), lf.size());
  for (std::size_t i = 0; i < lf.size(); ++i) {
    EXPECT_EQ(crlf[i].depth, lf[i].depth);
    EXPECT_EQ(crlf[i].line, lf[i].line);
    EXPECT_EQ(crlf[i].statement, lf[i].statement);
  }
  EXPECT_EQ(dump(crlf)[1], "o1@2 T'A\\r\\n'@2");
}

TEST(Scanner, StringLiteralsAndCommentsHideTokens) {
  expect_programs({
      {"% x = '#' # it's (\n", {"c0@1 x = '#' # it's ("}},
      {"% x = ')' + \"end\" + '''%>'''\n", {"c0@1 x = ')' + \"end\" + '''%>'''"}},
      // a literal over a line break carries the code line on
      {"% x = '''a\n% b'''\nA", {"c0@1 x = '''a\\n% b'''", "o0@3 T'A'@3"}},
      {"<% x = '''\n%>\n''' %>\nA", {"c0@1 x = '''\\n%>\\n'''", "o0@4 T'A'@4"}},
      // a quote that opens no literal is plain code
      {"% x = it's\nA", {"c0@1 x = it's", "o0@2 T'A'@2"}},
      // a comment holds the carriage return before its line feed only as trailing space
      {"% x # c\r\nA", {"c0@1 x # c", "o0@2 T'A'@2"}},
  });
}

// Lines are classified before inline expressions are read: a tripled literal
// in a `{{` carries it over text and escaped lines, never over a code line.
TEST(Scanner, InlineLiteralsStopAtCodeLines) {
  expect_programs({
      {"{{ '''a\nb''' }}\n", {"o0@1 E''''a\\nb''''@1 T'\\n'@2"}},
      {"{{ '''a\n\\% b''' }}\n", {"o0@1 E''''a\\n% b''''@1 T'\\n'@2"}},
      {"{{ '''a\n% b''' }}\n", {"o0@1 T'{{ '''a\\n'@1", "c0@2 b''' }}"}},
  });
}

TEST(Scanner, OpenBracketsCarryOverToTheNextCodeLine) {
  expect_programs({
      // the code line still ends at its line break; text between stays text
      {"% x = f(1,\nA\n% if y else 2)\nB",
       {"c0@1 x = f(1, +", "o0@2 T'A\\n'@2", "c0@3 if y else 2)", "o0@4 T'B'@4"}},
      // inside a block, an opener while a bracket is open adds no depth
      {"<% x = [\n  if y\n  for z in w]\nq = 1 %>",
       {"c0@1 x = [ +", "c0@2 if y +", "c0@3 for z in w]", "c0@4 q = 1"}},
      // a closing bracket at depth 0 keeps it at 0
      {"% x)\n% y = (\nA", {"c0@1 x)", "c0@2 y = ( +", "o0@3 T'A'@3"}},
  });
}

TEST(Scanner, EmptyRunsMakeNoLines) {
  expect_programs({
      {"", {}},
      {"% a\n% b\n", {"c0@1 a", "c0@2 b"}},
      {"x \\\\\n% y\n", {"o0@1 T'x '@1", "c0@2 y"}},
      {"\\\\\n% y\n", {"c0@2 y"}},
  });
}

}  // namespace
}  // namespace spinwatch::template_

namespace spinwatch::template_ {
namespace {

// Every cut of a source full of half-finished tokens still scans, with depths
// never below 0 and lines that go forward and stay inside the source.
TEST(Scanner, EveryPrefixOfATrickySourceScans) {
  const std::string source =
      "a {{ 'x}}' }} b\\\\\r\n  % if (x: # c %>\n\\<% t {{!y}}\n<% '''\n%>''' end; for q in [\n"
      "] %> z\nend # %>\n% end end\n% else:\r\n{{ \"it's\" }} {{ '''a''' b ''' }}\n%end;end";
  for (std::size_t cut = 0; cut <= source.size(); ++cut) {
    std::string prefix = source.substr(0, cut);
    lang::TemplateProgram program;
    try {
      program = scan_template(prefix);
    } catch (const std::exception&) {
      continue;  // a cut inside `{{ }}` can leave an empty expression
    }
    int lines = 1 + static_cast<int>(std::count(prefix.begin(), prefix.end(), '\n'));
    int previous = 1;
    for (const auto& line : program) {
      EXPECT_GE(line.depth, 0) << "cut " << cut;
      EXPECT_GE(line.line, previous) << "cut " << cut;
      EXPECT_LE(line.line, lines) << "cut " << cut;
      for (const auto& piece : line.pieces) EXPECT_GE(piece.line, line.line) << "cut " << cut;
      previous = line.line;
    }
  }
}

}  // namespace
}  // namespace spinwatch::template_
