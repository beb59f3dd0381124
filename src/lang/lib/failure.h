#pragma once
// How the library reports a failure of a template's own making (a bad format
// spec, a wrong argument): a lang::Error with a kind named like the
// language's exception classes ("ValueError") and CPython's message. The
// evaluator adds the template line.
#include <cstddef>
#include <string>

#include "lang/error.h"

namespace spinwatch::lang::lib {

using Failure = lang::Error;

[[noreturn]] void fail(std::string kind, std::string message);

// Raises MemoryError when the render in progress cannot afford a text of
// `bytes` more (no limit outside renders beyond the sanity cap).
void reserve_text(std::size_t bytes);

}  // namespace spinwatch::lang::lib
