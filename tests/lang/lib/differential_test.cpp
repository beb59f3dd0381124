// Expressions evaluated by the language and by CPython (golden data from
// tools/oracle.py): the output of a raw expression piece, or the error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/lib/golden_file.h"
#include "output/template/lang/error.h"
#include "output/template/lang/interpreter.h"
#include "output/template/program.h"

namespace spinwatch::lang::lib {
namespace {

// What `{{!expression}}` renders to, or "!Kind: message" / "~Kind".
std::string render(const std::string& expression, bool kind_only) {
    template_::ProgramLine line;
    line.kind = template_::ProgramLine::Kind::output;
    line.pieces.push_back({template_::OutputPiece::Kind::raw, expression, 1});
    try {
        auto program = compile(template_::TemplateProgram{line});
        Namespace globals;
        std::vector<std::string> output;
        run(*program, globals, output);
        std::string text;
        for (const auto& piece : output) text += piece;
        return "=" + text;
    } catch (const Error& error) {
        return (kind_only ? "~" : "!") + error.kind() + (kind_only ? "" : ": " + error.message());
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

}  // namespace
}  // namespace spinwatch::lang::lib
