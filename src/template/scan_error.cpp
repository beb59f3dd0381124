/*
 * Rebuilds the empty expression from the syntax's own tokens: with {{ and }}, a raw one is quoted
 * as '{{! }}', and the hint names the same two tokens.
 */
#include "template/scan_error.h"

#include <string>

#include "lang/error.h"

namespace spinwatch::template_ {

void fail_empty_expression(int line, bool raw, const Syntax& syntax) {
  std::string written = syntax.inline_start + (raw ? "!" : "") + " " + syntax.inline_end;
  throw lang::Error(lang::ErrorKind::syntax_error,
                    "empty expression in '" + written + "'; put a name or an expression between '" +
                        syntax.inline_start + "' and '" + syntax.inline_end + "'",
                    line);
}

}  // namespace spinwatch::template_
