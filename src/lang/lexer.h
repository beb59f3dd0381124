#pragma once

#include <string_view>

#include "lang/token.h"

namespace spinwatch::lang {

// Splits one piece of statement-language source (a code line's statement or
// an inline expression) into tokens, appending them to `out`. `line` is the
// template line on which the text starts; line feeds inside triple-quoted
// strings advance it. Comments are skipped; no newline or end token is added.
//
// Throws lang::Error (SyntaxError) for what Python's tokenizer refuses, and
// for what templates leave out: f-strings, complex literals, a backslash
// joining lines.
void tokenize(std::string_view source, int line, Tokens& out);

}  // namespace spinwatch::lang
