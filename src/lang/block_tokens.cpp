/*
 * Flattens the lines of a program into one token vector in a single forward pass. A stack of open
 * depths decides which indents and dedents go before a statement or an output line, and a newline
 * token closes each of them. A statement with an open bracket takes in the code lines after it
 * before its own depth is placed.
 */
#include "lang/block_tokens.h"

#include <string>
#include <vector>

#include "lang/error.h"
#include "lang/lexer.h"
#include "lang/preparation.h"

namespace spinwatch::lang {

Tokens block_tokens(const TemplateProgram& program) {
  Tokens out;
  // Starts with the outermost depth, so back() has an entry to read while line depths are not
  // negative.
  std::vector<int> depths{0};
  auto emit = [&](TokenType type, int line, std::uint64_t index = 0) {
    charge_preparation(VECTOR_SLOT<Token>);
    Token t;
    t.type = type;
    t.line = line;
    t.integer = index;
    out.push_back(std::move(t));
  };
  auto place = [&](int depth, int line) {
    if (depth > depths.back()) {
      depths.push_back(depth);
      emit(TokenType::indent, line);
      return;
    }
    while (depth < depths.back()) {
      depths.pop_back();
      emit(TokenType::dedent, line);
    }
    // With depths 0 and 4 open, a line at depth 2 pops 4 with a dedent, then pushes 2 with an
    // indent.
    if (depth > depths.back()) {
      // Between two open levels: treat as a new level of the outer block.
      depths.push_back(depth);
      emit(TokenType::indent, line);
    }
  };
  for (std::size_t i = 0; i < program.size(); ++i) {
    const ProgramLine& line = program[i];
    if (line.kind == ProgramLine::Kind::output) {
      if (line.pieces.empty()) continue;
      place(line.depth, line.line);
      emit(TokenType::output, line.line, i);
      emit(TokenType::newline, line.line);
      continue;
    }
    Tokens statement;
    tokenize(line.statement, line.line, statement);
    bool continues = line.continues;
    while (continues && i + 1 < program.size()) {
      // Advancing i here consumes the line, so the outer loop does not read it again as a
      // statement of its own.
      const ProgramLine& more = program[++i];
      if (more.kind == ProgramLine::Kind::output) {
        if (more.pieces.empty()) continue;
        throw Error(ErrorKind::syntax_error,
                    "text inside an unfinished statement: the statement begun on line " +
                        std::to_string(line.line) + " has a bracket still open",
                    more.line);
      }
      tokenize(more.statement, more.line, statement);
      continues = more.continues;
    }
    // Must come before place(), or a line without tokens would open or close blocks.
    if (statement.empty()) continue;
    place(line.depth, line.line);
    // Counted again: the statement's tokens are made apart (see tokenize).
    charge_preparation(statement.size() * VECTOR_SLOT<Token>);
    for (auto& t : statement) out.push_back(std::move(t));
    // out.back() is the statement's last token, so a statement joined over several lines ends on
    // the line where that token stands.
    emit(TokenType::newline, out.back().line);
  }
  int last = program.empty() ? 1 : program.back().line;
  while (depths.size() > 1) {
    depths.pop_back();
    emit(TokenType::dedent, last);
  }
  emit(TokenType::end, last);
  return out;
}

}  // namespace spinwatch::lang
