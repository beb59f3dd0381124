// Expressions evaluated by the language and by CPython (golden data from
// tools/oracle.py): the output of a raw expression piece, or the error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/error.h"
#include "lang/program.h"
#include "lang/program_builder.h"
#include "lang/program_lines.h"
#include "support/golden_file.h"

namespace spinwatch::lang::lib {
namespace {

// What `{{!expression}}` renders to, or "!Kind: message" / "~Kind".
std::string render(const std::string& expression, bool kind_only) {
  lang::ProgramLine line;
  line.kind = lang::ProgramLine::Kind::output;
  line.pieces.push_back({lang::OutputPiece::Kind::raw, expression, 1});
  try {
    auto program = compile(lang::TemplateProgram{line});
    Namespace globals;
    std::vector<std::string> output;
    run(*program, globals, output);
    std::string text;
    for (const auto& piece : output) text += piece;
    return "=" + text;
  } catch (const Error& error) {
    return (kind_only ? "~" : "!") + std::string(kind_name(error.kind())) +
           (kind_only ? "" : ": " + error.message());
  }
}

TEST(Differential, ExpressionsRenderAsCPythonComputesThem) {
  auto rows = testing::read_golden("expressions.txt");
  ASSERT_GT(rows.size(), 500u);
  int failures = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.fields.size(), 2u) << "line " << row.line;
    const std::string& expected = row.fields[1];
    std::string got = render(row.fields[0], expected[0] == '~');
    if (got != expected) ++failures;
    EXPECT_EQ(got, expected) << row.fields[0] << "   (expressions.txt line " << row.line << ")";
  }
  EXPECT_EQ(failures, 0);
}

// Programs of code and output lines ("depth:content", as program_builder.h
// reads them), run by the language and by CPython.
TEST(Differential, ProgramsRenderAsCPythonRunsThem) {
  auto rows = testing::read_golden("programs.txt");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& row : rows) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = row.fields[0].find('\n', start)) != std::string::npos;
         start = end + 1)
      lines.push_back(row.fields[0].substr(start, end - start));
    lines.push_back(row.fields[0].substr(start));
    std::string got;
    try {
      auto program = compile(lang::testing::build_program(lines));
      Namespace globals;
      std::vector<std::string> output;
      run(*program, globals, output);
      got = "=";
      for (const auto& piece : output) got += piece;
    } catch (const Error& error) {
      got = "!" + std::string(kind_name(error.kind())) + ": " + error.message();
    }
    EXPECT_EQ(got, row.fields[1]) << row.fields[0] << "\n(programs.txt line " << row.line << ")";
  }
}

}  // namespace
}  // namespace spinwatch::lang::lib
