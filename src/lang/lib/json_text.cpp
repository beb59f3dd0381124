/*
 * Gives a double its JSON spelling, treating NaN and infinities apart from finite values, which
 * use float_repr().
 */
#include "lang/lib/json_text.h"

#include <cmath>

#include "lang/float_text.h"

namespace spinwatch::lang::lib {

std::string json_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return float_repr(value);
}

}  // namespace spinwatch::lang::lib
