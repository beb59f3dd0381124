#pragma once

#include "lang/program_lines.h"
#include "lang/token.h"

namespace spinwatch::lang {

// Turns the lines of a template program into one token stream for the parser:
// each statement (joined over the code lines that continue it) followed by a
// NEWLINE, each output line as an OUTPUT token holding its index, and every
// change of depth as INDENT or DEDENT, as Python's tokenizer does for
// indentation. Lines that hold neither a statement nor output leave no trace.
// Throws lang::Error (SyntaxError) for text inside an unfinished statement
// and for what the lexer refuses. The stream ends with an END token.
Tokens block_tokens(const TemplateProgram& program);

}  // namespace spinwatch::lang
