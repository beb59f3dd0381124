#pragma once

#include <string>
#include <vector>

namespace spinwatch::lang {

// The template program: what the scanner makes of a template's source and what
// the statement language checks and runs. Depths, not indentation, form blocks.

// One piece of an output line.
struct OutputPiece {
  enum class Kind { text, escaped, raw };
  Kind kind = Kind::text;
  std::string text;  // literal text, or the expression's source (trimmed, without `!`)
  int line = 1;      // template line (from 1) on which the piece begins
};

struct ProgramLine {
  enum class Kind { code, output };
  Kind kind = Kind::code;
  int depth = 0;  // 0 at the outermost level, never negative
  int line = 1;   // template line (from 1) on which this program line begins

  // Code lines: the statement text, trimmed; empty for an `end` line, a lone
  // `%` or a comment alone. The comment is kept apart and never parsed.
  std::string statement;
  std::string comment;
  // True when the line ends with a bracket still open: the statement goes on
  // in the code lines that follow.
  bool continues = false;

  // Output lines: the pieces of one text run, in order.
  std::vector<OutputPiece> pieces;
};

using TemplateProgram = std::vector<ProgramLine>;

}  // namespace spinwatch::lang
