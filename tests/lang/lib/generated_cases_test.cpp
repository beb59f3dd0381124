// Cases from the seeded generator tools/gen_cases.py: random expressions and
// small programs, rendered from template text and compared with what
// CPython makes of the same code (golden data in generated.txt).
#include <string>

#include <gtest/gtest.h>

#include "lang/error.h"
#include "support/golden_file.h"
#include "template/template.h"

namespace spinwatch::lang::lib {
namespace {

std::string render(const std::string& source) {
  try {
    return "=" + template_::Template(source).render();
  } catch (const Error& error) {
    return "!" + std::string(kind_name(error.kind())) + ": " + error.message();
  }
}

TEST(Differential, GeneratedCasesRenderAsCPythonRunsThem) {
  auto rows = testing::read_golden("generated.txt");
  ASSERT_GT(rows.size(), 300u);
  int failures = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.fields.size(), 3u) << "line " << row.line;
    const std::string& kind = row.fields[0];
    ASSERT_TRUE(kind == "expr" || kind == "program") << "line " << row.line;
    std::string source = kind == "expr" ? "{{! " + row.fields[1] + " }}" : row.fields[1];
    std::string got = render(source);
    if (got != row.fields[2]) ++failures;
    EXPECT_EQ(got, row.fields[2]) << source << "\n(generated.txt line " << row.line << ")";
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace spinwatch::lang::lib
