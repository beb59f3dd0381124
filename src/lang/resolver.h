#pragma once

#include "lang/ast.h"

namespace spinwatch::lang {

// Decides where every name of a parsed program lives, by Python's rules: at
// the top level names are globals (the rendering environment); inside a
// `def` or `lambda`, names it binds are locals (slots of its frame), names an
// enclosing function binds are read from that function's frame, and the rest
// are globals. Comprehensions have a frame of their own for their variables.
// Gives the number of distinct global names, each global name's use holding
// its number in `slot`.
int resolve_program(Body& body);
int resolve_expression(Expr& expr);

}  // namespace spinwatch::lang
