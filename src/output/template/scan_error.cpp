/*
 * Reports an inline expression with nothing in it by throwing std::runtime_error, so a call never
 * returns; for `raw`, the quoted opening token gains a "!".
 */
#include "output/template/scan_error.h"

#include <stdexcept>
#include <string>

namespace spinwatch::template_ {

void fail_empty_expression(int line, bool raw, const Syntax& syntax) {
  std::string tokens = syntax.inline_start + (raw ? "!" : "") + " " + syntax.inline_end;
  throw std::runtime_error("line " + std::to_string(line) + ": SyntaxError: empty expression in '" +
                           tokens + "'; put a name or an expression between '" + syntax.inline_start +
                           "' and '" + syntax.inline_end + "'");
}

}  // namespace spinwatch::template_
