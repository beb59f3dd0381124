#include "text/substring_search.h"

#include <algorithm>

namespace spinwatch::text {
namespace {

using Index = std::ptrdiff_t;

// Bytes of a text read forwards, or backwards for the reverse search (which
// is then a forward search of the reversed texts).
template <bool Backwards>
struct Bytes {
  const unsigned char* data;
  Index size;
  unsigned char operator[](Index i) const { return Backwards ? data[size - 1 - i] : data[i]; }
};

// The start of the maximal suffix of `x` (minus one, as the algorithm counts)
// and its period, for the byte order or, with `reversed_order`, its opposite.
template <class Text>
Index maximal_suffix(const Text& x, bool reversed_order, Index& period) {
  Index ms = -1, j = 0, k = 1;
  period = 1;
  while (j + k < x.size) {
    const unsigned char a = x[j + k], b = x[ms + k];
    if (reversed_order ? a > b : a < b) {
      j += k;
      k = 1;
      period = j - ms;
    } else if (a == b) {
      if (k != period) {
        ++k;
      } else {
        j += period;
        k = 1;
      }
    } else {
      ms = j;
      j = ms + 1;
      k = period = 1;
    }
  }
  return ms;
}

// Two-Way: the first position of `x` in `y`, or -1.
template <class Text>
Index two_way(const Text& x, const Text& y) {
  const Index m = x.size, n = y.size;
  Index p = 0, q = 0;
  const Index i_max = maximal_suffix(x, false, p);
  const Index j_max = maximal_suffix(x, true, q);
  const Index ell = std::max(i_max, j_max);
  Index per = i_max > j_max ? p : q;

  // Whether x[0..ell] reappears `per` bytes later: the needle is periodic.
  bool periodic = per + ell + 1 <= m;
  for (Index i = 0; periodic && i <= ell; ++i) periodic = x[i] == x[i + per];

  if (periodic) {
    Index memory = -1;
    for (Index j = 0; j <= n - m;) {
      Index i = std::max(ell, memory) + 1;
      while (i < m && x[i] == y[i + j]) ++i;
      if (i >= m) {
        i = ell;
        while (i > memory && x[i] == y[i + j]) --i;
        if (i <= memory) return j;
        j += per;
        memory = m - per - 1;
      } else {
        j += i - ell;
        memory = -1;
      }
    }
  } else {
    per = std::max(ell + 1, m - ell - 1) + 1;
    for (Index j = 0; j <= n - m;) {
      Index i = ell + 1;
      while (i < m && x[i] == y[i + j]) ++i;
      if (i >= m) {
        i = ell;
        while (i >= 0 && x[i] == y[i + j]) --i;
        if (i < 0) return j;
        j += per;
      } else {
        j += i - ell;
      }
    }
  }
  return -1;
}

template <bool Backwards>
Index search(std::string_view hay, std::string_view needle) {
  const auto bytes = [](std::string_view text) {
    return Bytes<Backwards>{reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<Index>(text.size())};
  };
  return two_way(bytes(needle), bytes(hay));
}

}  // namespace

std::size_t find_substring(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.size() <= SHORT_NEEDLE || from > hay.size()) return hay.find(needle, from);
  const Index at = search<false>(hay.substr(from), needle);
  return at < 0 ? std::string_view::npos : from + static_cast<std::size_t>(at);
}

std::size_t rfind_substring(std::string_view hay, std::string_view needle, std::size_t pos) {
  if (needle.size() <= SHORT_NEEDLE || needle.size() > hay.size()) return hay.rfind(needle, pos);
  // Matches that start at or before `pos` lie within the first pos + m bytes.
  const std::string_view part =
      hay.substr(0, std::min(hay.size() - needle.size(), pos) + needle.size());
  const Index at = search<true>(part, needle);
  return at < 0 ? std::string_view::npos
                : part.size() - needle.size() - static_cast<std::size_t>(at);
}

}  // namespace spinwatch::text
