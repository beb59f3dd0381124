// The statement language behind real template text: scanner and language
// together, for the cases where the two must agree (depths, `end`, brackets
// left open across code lines, semicolons).

#include <gtest/gtest.h>

#include "lang/error.h"
#include "template/template.h"

namespace spinwatch::lang {
namespace {

// Turns a template error into text, so that one table can hold both outputs and failures. Both
// parsing and rendering are inside the `try`, as either can raise one; other exception types pass
// through to the test.
std::string render_text(const std::string& source, const template_::NamedValues& values = {}) {
  try {
    return template_::Template(source).render(values);
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(TemplateText, LanguageAndScannerAgree) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // Two backslashes at the end of a text line swallow its newline, which gives `1,2,!` on one
  // line. An `end` with nothing open is accepted, and the statement after its semicolon still
  // runs. In the row with `f`, the two calls put out their own lines first; the calling line then
  // holds two empty results and its newline, hence the blank line at the end.
  for (const auto& c : std::vector<Case>{
           {"% for x in [1, 2]:\n{{x}},\\\\\n% end\n!", "1,2,!"},
           {"% if 1: x = 1; end\n{{x}}\n", "1\n"},
           {"% end; y = 2\n{{y}}\n", "2\n"},
           {"% items = [1,\n%          2]\n{{len(items)}}\n", "2\n"},
           {"<%\ntotal = 0\nfor i in range(4):\n  total += i\nend\n%>\n{{total}}\n", "6\n"},
           {"% def f(a):\nline {{a}}\n% end\n{{f(1)}}{{f(2)}}\n", "line 1\nline 2\n\n"},
           {"% x = [1,\ntext\n% 2]\n",
            "error: line 2: SyntaxError: text inside an unfinished statement: the statement begun "
            "on line 1 has a bracket still open"},
           {"% while True:\n% end\n% else:\n% else:\n",
            "error: line 4: SyntaxError: 'else' does not continue any 'if', 'for', 'while' or "
            "'try' block at the same depth"},
           {"ok\n% with x:\n% end\n",
            "error: line 2: SyntaxError: 'with' is not supported in templates"},
           {"a\n{{ missing }}\n", "error: line 2: NameError: name 'missing' is not defined"},
       }) {
    EXPECT_EQ(render_text(c.source), c.expected) << c.source;
  }
}

TEST(TemplateText, TracksOldestFirst) {
  auto track = [](const char* artist) {
    return Value::dict(
        {{Value::str("artist"), Value::str(artist)}, {Value::str("title"), Value::str("T")}});
  };
  template_::NamedValues values{{"tracks", Value::list({track("A&B"), track("C")})}};
  // The ampersand shows that `{{...}}` escapes, and the two rows come out in list order.
  EXPECT_EQ(render_text("% for t in tracks:\n{{t['artist']}} - {{!t['title']}}\n% end\n", values),
            "A&amp;B - T\nC - T\n");
  // Index -1 picks the last track, `C`. The raw form is needed to keep the JSON quotes from
  // becoming entities.
  EXPECT_EQ(render_text("{{!json(tracks[-1])}}", values), "{\"artist\": \"C\", \"title\": \"T\"}");
}

}  // namespace
}  // namespace spinwatch::lang
