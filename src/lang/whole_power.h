#pragma once

#include <optional>

namespace spinwatch::lang {

// x ** n for a whole n, rounded once from a result carried to about 100 bits,
// so every build gives the correctly rounded power that CPython's C library
// gives, whatever its own pow does. Empty where the answer is not a normal
// finite number (zero, infinite or NaN operands, results that overflow or
// fall below the normal range) or |n| is too large to be worth it: the
// caller's pow then answers those.
std::optional<double> whole_power(double x, double n);

}  // namespace spinwatch::lang
