#pragma once

#include <string_view>

#include "lang/ast.h"
#include "lang/program_lines.h"

namespace spinwatch::lang {

// Parses a whole template program: turns the depths of its lines into blocks
// (a deeper run of lines after an opener is its body), joins statements
// continued over several code lines, and parses every statement and every
// expression piece of the output lines. Checks what Python checks at compile
// time (`break` outside a loop, `return` outside a function, ...) and what
// templates refuse (`import`, `with`, f-strings, ...). Throws lang::Error
// (SyntaxError) naming the template line.
Body parse_program(const TemplateProgram& program);

// Parses one expression (a whole text), starting on template line `line`.
ExprPtr parse_expression(std::string_view text, int line);

}  // namespace spinwatch::lang
