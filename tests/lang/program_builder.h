#pragma once

// Builds template programs for tests without the scanner: each line is
// "<depth>:<content>". Content starting with '%' is a code line (the rest is
// its statement; a line whose brackets stay open continues; `% end` holds no
// statement, as the scanner leaves it); anything else is
// an output line holding the content and a line feed, with {{expr}} and
// {{!expr}} pieces. Lines are numbered from 1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/program.h"
#include "lang/program_lines.h"

namespace spinwatch::lang::testing {

inline lang::TemplateProgram build_program(const std::vector<std::string>& lines) {
  lang::TemplateProgram program;
  int open = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    auto colon = l.find(':');
    lang::ProgramLine line;
    line.depth = std::stoi(l.substr(0, colon));
    line.line = static_cast<int>(i) + 1;
    std::string content = l.substr(colon + 1);
    if (!content.empty() && content[0] == '%') {
      line.kind = lang::ProgramLine::Kind::code;
      line.statement = content.substr(1);
      auto b = line.statement.find_first_not_of(' ');
      line.statement = b == std::string::npos ? "" : line.statement.substr(b);
      if (line.statement == "end") line.statement.clear();  // the scanner removes `end`
      char quote = 0;
      for (char c : line.statement) {
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
          ++open;
        } else if ((c == ')' || c == ']' || c == '}') && open > 0) {
          --open;
        }
      }
      line.continues = open > 0;
    } else {
      line.kind = lang::ProgramLine::Kind::output;
      content += '\n';
      std::size_t pos = 0;
      while (pos < content.size()) {
        auto start = content.find("{{", pos);
        auto end = start == std::string::npos ? std::string::npos : content.find("}}", start);
        if (end == std::string::npos) {
          line.pieces.push_back({lang::OutputPiece::Kind::text, content.substr(pos), line.line});
          break;
        }
        if (start > pos)
          line.pieces.push_back(
              {lang::OutputPiece::Kind::text, content.substr(pos, start - pos), line.line});
        std::string body = content.substr(start + 2, end - start - 2);
        auto kind = lang::OutputPiece::Kind::escaped;
        if (!body.empty() && body[0] == '!') {
          kind = lang::OutputPiece::Kind::raw;
          body = body.substr(1);
        }
        line.pieces.push_back({kind, body, line.line});
        pos = end + 2;
      }
    }
    program.push_back(line);
  }
  return program;
}

// Compiles and runs the lines; returns the output, or "error: " + what().
inline std::string render(const std::vector<std::string>& lines, Namespace env = {},
                          const Limits& limits = {}) {
  try {
    auto program = compile(build_program(lines));
    std::vector<std::string> out;
    run(*program, env, out, limits);
    std::string text;
    for (const auto& piece : out) text += piece;
    return text;
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

// The repr() of one expression, or "error: " + what().
inline std::string eval(const std::string& expression, Namespace env = {},
                        const Limits& limits = {}) {
  try {
    return evaluate_repr(expression, env, limits);
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

// A program's lines and the output it must render (or "error: ...").
struct Case {
  std::vector<std::string> lines;
  std::string expected;
};

// Renders every case and names the failing one by its lines.
inline void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& l : c.lines) joined += l + " / ";
    EXPECT_EQ(render(c.lines), c.expected) << joined;
  }
}

}  // namespace spinwatch::lang::testing
