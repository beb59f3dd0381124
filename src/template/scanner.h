#pragma once

#include <string_view>

#include "lang/program_lines.h"
#include "template/syntax.h"

namespace spinwatch::template_ {

// Translates a template's source into its template program.
//
// Lines are classified at each line start outside code: after spaces and tabs,
// a line start token makes a code line, a block start token a code block, a
// backslash before either an escaped line (text without that backslash), and
// anything else a text line. Code is read token by token (string literals,
// comments, brackets, block keywords, `end`, block close, line breaks); the
// block depth, the line adjustment and the bracket depth it keeps give every
// program line its depth. The text between code forms the output lines.
//
// Reading code never fails; the statement language judges the result. Throws
// only for an inline expression with an empty body (see text_run.h).
lang::TemplateProgram scan_template(std::string_view source,
                                    const Syntax& syntax = default_syntax());

}  // namespace spinwatch::template_
