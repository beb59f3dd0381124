#include "template/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/error.h"

namespace spinwatch::template_ {
namespace {

using lang::Value;

NamedValues track(const std::string& artist, const std::string& title) {
  return {{"artist", Value::str(artist)}, {"title", Value::str(title)}};
}

NamedValues tracks(const std::vector<std::string>& artists) {
  std::vector<Value> list;
  for (const auto& artist : artists) {
    list.push_back(Value::dict({{Value::str("artist"), Value::str(artist)}}));
  }
  return {{"tracks", Value::list(std::move(list))}};
}

std::string render(const std::string& source, const NamedValues& values = {}) {
  return Template(source).render(values);
}

struct RenderCase {
  std::string source;
  NamedValues values;
  std::string output;
};

void expect_renders(const std::vector<RenderCase>& cases) {
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(render(c.source, c.values), c.output) << "template: " << c.source;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "template: " << c.source << "\nfailed: " << error.what();
    }
  }
}

TEST(Template, RendersInlineExpressions) {
  expect_renders({
      {"{{artist}} - {{title}}", track("Tom & <Jerry>", "It's \"on\""),
       "Tom &amp; &lt;Jerry&gt; - It&#039;s &quot;on&quot;"},
      {"{{artist}}", track("&amp;", ""), "&amp;amp;"},
      {"{{!artist}}|{{ ! artist }}", track("a & <b>", ""), "a & <b>|a & <b>"},
      {"no tokens here\n", {}, "no tokens here\n"},
      {"100% {{artist}}\n50 % of it", track("A", ""), "100% A\n50 % of it"},
      {"{{ 'a }} b' }}", {}, "a }} b"},
      {"{{ artist and more\n{{artist}}", track("A", ""), "{{ artist and more\nA"},
      {"{{ it's }} {{artist}}", track("A", ""), "{{ it's }} A"},
      {"a }} b", {}, "a }} b"},
      {"[{{ None }}][{{ get('album') }}]", {}, "[][]"},
      {"{{ b'caf\\xc3\\xa9' }}", {}, "café"},
      {"{{ 1 + 2 }} {{ [1, 'a'] }}", {}, "3 [1, &#039;a&#039;]"},
      {"a\r\nb\n\tc\r\n", {}, "a\r\nb\n\tc\r\n"},
  });
}

TEST(Template, JoinsTheLastLineOfARunEndingInTwoBackslashes) {
  expect_renders({
      {"one\ntwo\\\\\n", {}, "one\ntwo"},
      {"one\\\\\r\n", {}, "one"},
      {"one\\\ntwo\n", {}, "one\\\ntwo\n"},
      {"one\\\\\ntwo\n", {}, "one\\\\\ntwo\n"},
  });
}

TEST(Template, RendersCodeLinesAndBlocks) {
  expect_renders({
      {"% if artist:\nyes\n% else:\nno\n% end\n", track("", ""), "no\n"},
      {"% if artist:\nyes\n% else:\nno\n% end\n", track("A", ""), "yes\n"},
      {"% for t in tracks:\n{{t['artist']}}\n% end\n", tracks({"A", "B & C"}), "A\nB &amp; C\n"},
      {"% for t in tracks:\n{{t['artist']}}\n% end\n", tracks({}), ""},
      {"% for t in tracks:\n{{t['artist']}}, \\\\\n% end\n", tracks({"A", "B"}), "A, B, "},
      // blanks before `%` are not output; `%end` closes like `% end`
      {"% for t in tracks:\n{{t['artist']}}\n   % end\nafter\n", tracks({"A", "B"}),
       "A\nB\nafter\n"},
      {"% for t in tracks:\n{{t['artist']}}\n%end\nafter\n", tracks({"A"}), "A\nafter\n"},
      // escaped lines and lines that only look like code
      {"  \\% not code {{1}}\n\\\\% kept\n\f% text\nx % y <% z\n",
       {},
       "  % not code 1\n\\\\% kept\n\f% text\nx % y <% z\n"},
      {"<% x = 5 %>\n{{x}}", {}, "5"},
      {"<%\n    x = 1 # %> does not close\n        y = 2 %>\n{{x + y}}", {}, "3"},
      {"<% x = 1 # closes here %>\n{{x}}", {}, "1"},
      // a statement and its `end` on one line leave the text outside the block
      {"% for t in tracks: n = 1; end\nonce\n", tracks({"A", "B"}), "once\n"},
      // a block without `end` runs to the end of the template
      {"% for t in tracks:\n{{t['artist']}}\n", tracks({"A", "B"}), "A\nB\n"},
      // a surplus `end` leaves what follows at the outermost level
      {"% end\nA\n", {}, "A\n"},
      // a bracket open over several code lines makes one statement
      {"% names = [t['artist']\n%   for t in tracks]\n{{! names }}", tracks({"A", "B"}),
       "['A', 'B']"},
      {"% if True:\r\nA\r\n% end\r\nB\r\n", {}, "A\r\nB\r\n"},
      // a name the render lacks does no harm where it is not reached
      {"% if False:\n{{ album }}\n% end\nok", {}, "ok"},
  });
}

TEST(Template, EnvironmentHasThreeLevelsOfPrecedence) {
  NamedValues values = track("A", "");
  values.push_back({"get", Value::str("caller's get")});
  expect_renders({
      // the engine's names replace the caller's
      {"{{ get('artist') }}", values, "A"},
      // statements replace both
      {"% artist = 'B'\n{{ artist }} {{ get('artist') }}", values, "B B"},
      {"% get = 'mine'\n{{ get }}", values, "mine"},
  });
}

TEST(Template, EngineNamesWorkOnTheRenderInProgress) {
  expect_renders({
      {"{{ defined('artist') }} {{ defined('album') }}", track("", ""), "True False"},
      {"{{ get('album', 'none') }} {{ get('artist', 'none') }}", track("A", ""), "none A"},
      {"{{ defined('x') }} {{ get('x') }}\n% x = 3\n{{ defined('x') }} {{ get('x') }}",
       {},
       "False \nTrue 3"},
      {"{{ setdefault('n', 4) }} {{ n }} {{ setdefault('n', 5) }} {{ setdefault('artist', 'Z') }}",
       track("A", ""), "4 4 4 A"},
      {"{{ setdefault('m') }}{{ defined('m') }}", {}, "True"},
      // builtins are not in the environment
      {"{{ defined('len') }}", {}, "False"},
  });
}

TEST(Template, NamesFollowEveryChangeOfTheEnvironment) {
  // Global names are looked up once per render and then kept: each case
  // changes a name behind such a kept place.
  expect_renders({
      {"% x = 1\n% del x\n% x = 2\n{{ x }}", {}, "2"},
      {"% for i in range(3):\n%   x = i\n%   del x\n% end\n{{ defined('x') }} {{ i }}",
       {},
       "False 2"},
      // read while missing, then made by an engine name
      {"% try:\n%   n\n% except NameError:\n%   setdefault('n', 7)\n% end\n{{ n }}", {}, "7"},
      // `except ... as e` unbinds e; binding it again works
      {"% e = 0\n% try:\n%   1 / 0\n% except ZeroDivisionError as e:\n%   pass\n% end\n"
       "{{ defined('e') }}\n% e = 5\n{{ e }}",
       {},
       "False\n5"},
      // a function sees the global as it is at each call
      {"% def f():\n%   return g\n% end\n% g = 1\n{{ f() }}\n% del g\n% g = 'two'\n{{ f() }}",
       {},
       "1\ntwo"},
      // the caller's value, replaced by a statement
      {"{{ artist }}\n% artist = 'B'\n{{ artist }} {{ get('artist') }}", track("A", ""), "A\nB B"},
      // a generator that empties the dict holding it while `in` runs it
      {"% d = {}\n% def f(x):\n%   d.clear()\n%   return x\n% end\n"
       "% d['g'] = (f(x) for x in range(3))\n{{ 1 in d['g'] }} {{ d }}",
       {},
       "True {}"},
  });
}

TEST(Template, EngineNamesCheckTheirArguments) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{{ get() }}", "line 1: TypeError: get expected at least 1 argument, got 0"},
      {"{{ get('a', 1, 2) }}", "line 1: TypeError: get expected at most 2 arguments, got 3"},
      {"{{ get(name='a') }}", "line 1: TypeError: get() takes no keyword arguments"},
      {"\n{{ defined(1) }}", "line 2: TypeError: defined() needs a name as a str, not 'int'"},
      {"{{ setdefault(None) }}",
       "line 1: TypeError: setdefault() needs a name as a str, not 'NoneType'"},
      {"{{ include('a', 'b') }}",
       "line 1: TypeError: include() takes from 0 to 1 positional arguments but 2 were given"},
  };
  for (const auto& [source, message] : cases) {
    try {
      render(source);
      ADD_FAILURE() << "no failure for " << source;
    } catch (const lang::Error& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

// A code line stays code inside an inline expression's tripled string (where
// CPython would read on); escaped, the line belongs to the string.
TEST(Template, CodeLinesEndAnInlineString) {
  try {
    render("{{ '''a\n% b''' }}\n");
    ADD_FAILURE() << "a string over a code line rendered";
  } catch (const lang::Error& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "line 2: SyntaxError: unterminated triple-quoted string literal (detected at line 2)");
  }
  EXPECT_EQ(render("{{ '''a\n\\% b''' }}\n"), "a\n% b\n");
}

TEST(Template, RendersAreIndependent) {
  Template page("% if defined('seen'):\nagain\n% end\n% seen = 1\n{{ artist }}\n");
  EXPECT_EQ(page.render(track("A", "")), "A\n");
  EXPECT_EQ(page.render(track("B", "")), "B\n");
  EXPECT_EQ(page.render(track("A", "")), "A\n");
}

TEST(Template, RefusesOnlyAnEmptyText) {
  try {
    Template empty("");
    ADD_FAILURE() << "an empty text built a Template";
  } catch (const TemplateError& error) {
    EXPECT_STREQ(error.what(), "No template specified.");
  }
  // Faults in a non-empty text show only when it is rendered.
  EXPECT_NO_THROW(Template("{{}}"));
  EXPECT_NO_THROW(Template("% if (:\n{{ 1 +"));
}

TEST(Template, PreparesAtTheFirstRenderAndRetriesAfterAFailure) {
  Template faulty("text\n{{   }}\n");
  EXPECT_FALSE(faulty.prepared());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      faulty.render();
      ADD_FAILURE() << "an empty expression rendered";
    } catch (const lang::Error& error) {
      EXPECT_EQ(error.kind(), lang::ErrorKind::syntax_error);
      EXPECT_EQ(error.line(), 2);
    }
    EXPECT_FALSE(faulty.prepared());
  }

  Template bad_statement("ok\n% if True\nx\n");
  EXPECT_THROW(bad_statement.render(), lang::Error);
  EXPECT_THROW(bad_statement.render(), lang::Error);
  EXPECT_FALSE(bad_statement.prepared());

  Template good("{{ artist }}");
  EXPECT_FALSE(good.prepared());
  EXPECT_EQ(good.render(track("A", "")), "A");
  EXPECT_TRUE(good.prepared());
}

TEST(Template, RunTimeFailuresNameTheLineAndReturnNoText) {
  Template page("first\n% for t in tracks:\n{{ t['album'] }}\n% end\n");
  try {
    page.render(tracks({"A"}));
    ADD_FAILURE() << "a missing key rendered";
  } catch (const lang::Error& error) {
    EXPECT_EQ(error.kind(), lang::ErrorKind::key_error);
    EXPECT_EQ(error.line(), 3);
  }
  EXPECT_EQ(page.render(tracks({})), "first\n");

  try {
    render("{{ b'\\xff' }}");
    ADD_FAILURE() << "invalid UTF-8 rendered";
  } catch (const lang::Error& error) {
    EXPECT_EQ(error.line(), 1);
  }
}

const char* LOOKUP_FAILURE =
    "TemplateLookupError: Template 'page' not found. Empty template lookup path. Configure a "
    "template "
    "lookup path.";

TEST(Template, IncludeAlwaysFails) {
  for (std::string source : {"{{ include('') }}", "% include()\n", "% include(None, x=1)\n"}) {
    try {
      render(source);
      ADD_FAILURE() << "no failure for " << source;
    } catch (const TemplateError& error) {
      EXPECT_STREQ(error.what(), "No template specified.");
    }
  }
  // The lookup failure is not one that a template can catch.
  const std::vector<std::pair<std::string, int>> lookups = {
      {"a\n% include('page')\n", 2},
      {"a\n% try:\n% include('page')\n% except Exception:\n% end\n", 3},
  };
  for (const auto& [source, line] : lookups) {
    try {
      render(source);
      ADD_FAILURE() << "no failure for " << source;
    } catch (const lang::Error& error) {
      EXPECT_EQ(std::string(error.what()), "line " + std::to_string(line) + ": " + LOOKUP_FAILURE);
    }
  }
}

TEST(Template, RebaseFailsAfterTheWholeProgramHasRun) {
  try {
    render("% rebase('page', title='T')\ntext\n% rebase('page')\n");
    ADD_FAILURE() << "rebase rendered";
  } catch (const lang::Error& error) {
    // It names the line of the last call.
    EXPECT_EQ(std::string(error.what()), std::string("line 3: ") + LOOKUP_FAILURE);
  }
  // A failure later in the program comes first: the program runs to its end.
  try {
    render("% rebase('page')\n{{ album }}\n");
    ADD_FAILURE() << "rebase rendered";
  } catch (const lang::Error& error) {
    EXPECT_EQ(error.kind(), lang::ErrorKind::name_error);
  }
  try {
    render("% rebase('')\ntext\n");
    ADD_FAILURE() << "rebase rendered";
  } catch (const TemplateError& error) {
    EXPECT_STREQ(error.what(), "No template specified.");
  }
}

}  // namespace
}  // namespace spinwatch::template_
