#pragma once

#include "template/syntax.h"

namespace spinwatch::template_ {

// The one fault that scanning itself finds: an inline expression with nothing
// in it. Fails preparation with a SyntaxError that names the template line.
[[noreturn]] void fail_empty_expression(int line, bool raw, const Syntax& syntax);

}  // namespace spinwatch::template_
