#pragma once

#include <string>
#include <vector>

#include "lang/program_lines.h"

namespace spinwatch::template_::testing {

// A template program as short readable lines, so that tests can compare whole
// programs in tables:
//   code:   "c<depth>@<line> <statement>[ <comment>][ +]"   (+ = continues)
//   output: "o<depth>@<line> T'text'@<line> E'expr'@<line> R'expr'@<line>"
// Line feeds and carriage returns in texts show as \n and \r.
inline std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

inline std::string dump_piece(const lang::OutputPiece& piece) {
  const char* kind = piece.kind == lang::OutputPiece::Kind::text      ? "T"
                     : piece.kind == lang::OutputPiece::Kind::escaped ? "E"
                                                                      : "R";
  return std::string(kind) + "'" + visible(piece.text) + "'@" + std::to_string(piece.line);
}

inline std::vector<std::string> dump(const lang::TemplateProgram& program) {
  std::vector<std::string> lines;
  for (const auto& line : program) {
    std::string out = (line.kind == lang::ProgramLine::Kind::code ? "c" : "o") +
                      std::to_string(line.depth) + "@" + std::to_string(line.line);
    if (line.kind == lang::ProgramLine::Kind::code) {
      out += " " + visible(line.statement);
      if (!line.comment.empty()) out += " " + visible(line.comment);
      if (line.continues) out += " +";
    } else {
      for (const auto& piece : line.pieces) out += " " + dump_piece(piece);
    }
    lines.push_back(out);
  }
  return lines;
}

}  // namespace spinwatch::template_::testing
