#pragma once

#include <string_view>
#include <vector>

#include "lang/program_lines.h"
#include "template/syntax.h"

namespace spinwatch::template_ {

// Turns one text run (the text between code lines and code blocks, escaped
// lines already without their backslash) into the pieces of its output line.
// `first_line` is the template line on which the run begins.
//
// Inline expressions are found from left to right: after an inline start, the
// characters may only be string literals and single characters other than a
// quote or a line feed, and the expression ends at the first inline end that
// follows such a stretch. Otherwise the inline start is plain text. The body is
// trimmed; a leading `!` makes the piece raw. A run that ends with two
// backslashes and a line break loses those characters (line joining).
//
// Throws lang::Error (SyntaxError) for an expression whose body is empty.
std::vector<lang::OutputPiece> text_run_pieces(std::string_view run, int first_line,
                                               const Syntax& syntax = default_syntax());

}  // namespace spinwatch::template_
