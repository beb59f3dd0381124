// Templates written to break out or to exhaust the process, rendered the way
// the program renders them: each fails with a clear error, and the next
// render of a good template still works.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/error.h"
#include "lang/native.h"
#include "lang/program.h"
#include "template/scanner.h"
#include "template/template.h"

namespace spinwatch {
namespace {

std::string render(const std::string& source) {
  try {
    return "rendered: " + template_::Template(source).render({{"artist", lang::Value::str("A")}});
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(TemplateSandbox, EscapesAndExhaustionFailWithClearErrors) {
  const std::string underscore =
      "SyntaxError: attributes whose names begin with '_' cannot be used in templates";
  for (const auto& [source, error] : std::vector<std::pair<std::string, std::string>>{
           {"{{ ().__class__ }}", "line 1: " + underscore + " ('__class__')"},
           {"{{ ().__class__.__bases__[0].__subclasses__() }}",
            "line 1: " + underscore + " ('__class__')"},
           {"{{ artist.__len__() }}", "line 1: " + underscore + " ('__len__')"},
           {"{{ __import__('os').system('true') }}",
            "line 1: NameError: name '__import__' is not defined"},
           {"{{ open('/etc/passwd').read() }}", "line 1: NameError: name 'open' is not defined"},
           {"{{ getattr(artist, '__class__') }}",
            "line 1: NameError: name 'getattr' is not defined"},
           {"{{ _hidden }}", "line 1: NameError: name '_hidden' is not defined"},
           {"{{ 'x' * 10**10 }}",
            "line 1: MemoryError: the template uses more than 64 MiB of strings and containers"},
           {"% def f(n):\n% return f(n + 1)\n% end\n{{ f(0) }}",
            "line 2: RecursionError: maximum recursion depth exceeded"},
           {"% x = []\n% for i in range(200000):\n% x = [x]\n% end\n{{ x }}",
            "line 5: RecursionError: maximum recursion depth exceeded while getting the repr of an "
            "object"},
           {"{{ " + std::string(1000, '(') + std::string(1000, ')') + " }}",
            "line 1: SyntaxError: too deeply nested: templates allow at most 200 levels of "
            "brackets, operators "
            "and blocks"},
       }) {
    EXPECT_EQ(render(source), error) << source.substr(0, 80);
  }
  // A template's own names may begin with "_": only attributes are closed.
  EXPECT_EQ(render("% _x = 1\n{{ _x }}"), "rendered: 1");
  EXPECT_EQ(render("{{ artist }}"), "rendered: A");
}

// Lines of almost nothing, without end: the output's own bookkeeping (a string
// per piece) counts against the render's budget, so the run stops at about
// 64 MiB of it rather than after gigabytes of one-byte pieces.
TEST(TemplateSandbox, EndlessShortLinesStopWithinTheBudget) {
  std::size_t pieces = 0;
  lang::Namespace env;
  env.set("mark", lang::native_function("mark", [&pieces](lang::CallContext& ctx, lang::Args&) {
            pieces = ctx.output().size();
            return lang::Value::none();
          }));
  const auto program =
      lang::compile(template_::scan_template("% while True:\n{{ mark() }}\n% end\n"));
  std::vector<std::string> output;
  try {
    lang::run(*program, env, output);
    ADD_FAILURE() << "an endless loop ended";
  } catch (const lang::Error& e) {
    EXPECT_EQ(e.kind(), lang::ErrorKind::memory_error) << e.what();
  }
  EXPECT_GT(pieces, 0u);
  EXPECT_LE(pieces * sizeof(std::string), std::size_t{64} << 20);
}

}  // namespace
}  // namespace spinwatch
