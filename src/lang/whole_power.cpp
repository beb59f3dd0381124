#include "lang/whole_power.h"

#include <cmath>
#include <cstdint>

namespace spinwatch::lang {
namespace {

// A value hi + lo (|lo| at most half an ulp of hi) times 2^exp, with hi kept
// in [0.5, 1) so that repeated squaring never leaves the normal range.
struct Wide {
  double hi;
  double lo;
  std::int64_t exp;
};

Wide normalised(double hi, double lo, std::int64_t exp) {
  int e = 0;
  double m = std::frexp(hi, &e);
  double l = std::ldexp(lo, -e);  // exact: lo sits far above the subnormals
  double s = m + l;
  double err = l - (s - m);
  if (s >= 1.0 || s < 0.5) {  // the sum rounded across a power of two
    int e2 = 0;
    double m2 = std::frexp(s, &e2);
    return {m2, std::ldexp(err, -e2), exp + e + e2};
  }
  return {s, err, exp + e};
}

Wide times(const Wide& a, const Wide& b) {
  double p = a.hi * b.hi;
  double e = std::fma(a.hi, b.hi, -p);  // the product's exact rounding error
  e += a.hi * b.lo + a.lo * b.hi;
  double s = p + e;
  return normalised(s, e - (s - p), a.exp + b.exp);
}

// 1 / a, refined once by Newton's step in double-double.
Wide reciprocal(const Wide& a) {
  double q = 1.0 / a.hi;
  double r = std::fma(-q, a.hi, 1.0) - q * a.lo;  // 1 - q * a, nearly exact
  double c = q * r;
  double s = q + c;
  return normalised(s, c - (s - q), -a.exp);
}

}  // namespace

std::optional<double> whole_power(double x, double n) {
  constexpr double kLargest = 1 << 30;
  if (!std::isfinite(x) || x == 0 || n != std::floor(n) || std::fabs(n) > kLargest || n == 0)
    return std::nullopt;
  auto count = static_cast<std::int64_t>(std::fabs(n));
  bool negative = x < 0 && (count & 1);
  int e = 0;
  double m = std::frexp(std::fabs(x), &e);
  Wide base{m, 0.0, e};
  Wide result{0.5, 0.0, 1};  // 1
  for (;;) {
    if (count & 1) result = times(result, base);
    count >>= 1;
    if (count == 0) break;
    base = times(base, base);
  }
  if (n < 0) result = reciprocal(result);
  // hi + lo in [0.5, 1): the result is normal when its exponent allows it.
  if (result.exp < -1021 || result.exp > 1024) return std::nullopt;
  double r = std::ldexp(result.hi + result.lo, static_cast<int>(result.exp));
  if (!std::isfinite(r)) return std::nullopt;
  return negative ? -r : r;
}

}  // namespace spinwatch::lang
