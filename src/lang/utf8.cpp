// UTF-8 decoding and encoding for str values.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/ops.h"
#include "lang/ops_detail.h"
#include "lang/registry.h"

namespace spinwatch::lang {

using namespace detail;

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 with `reason` set.
std::size_t utf8_sequence(std::string_view d, std::size_t i, const char*& reason,
                          std::size_t& bad_end) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  auto c = static_cast<unsigned char>(d[i]);
  bad_end = i + 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the invalid
  // start bytes.
  if (c >= 0xC2 && c <= 0xDF)
    need = 1;
  else if (c == 0xE0) {
    need = 2;
    // A second byte below 0xA0 would encode a code point under U+0800, which fits in two bytes.
    lo = 0xA0;
  } else if (c >= 0xE1 && c <= 0xEC)
    need = 2;
  else if (c == 0xED) {
    need = 2;
    // ED A0 and up would encode the surrogates, U+D800 to U+DFFF.
    hi = 0x9F;
  } else if (c >= 0xEE && c <= 0xEF)
    need = 2;
  else if (c == 0xF0) {
    need = 3;
    // Below 0x90 the code point would be under U+10000 and fit in three bytes.
    lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3)
    need = 3;
  else if (c == 0xF4) {
    need = 3;
    // F4 90 and up would pass U+10FFFF, the last code point.
    hi = 0x8F;
  } else {
    reason = "invalid start byte";
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= d.size()) {
      reason = "unexpected end of data";
      bad_end = d.size();
      return 0;
    }
    auto x = static_cast<unsigned char>(d[i + k]);
    // Only the first continuation byte has the narrowed range; later ones take the full 0x80 to
    // 0xBF.
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) {
      reason = "invalid continuation byte";
      // The bad span stops before the offending byte: E2 82 41 at 0 gives bad_end 2, reported as
      // positions 0-1.
      bad_end = i + k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string decode_utf8_strict(std::string_view d) {
  const char* reason = nullptr;
  std::size_t bad_end;
  for (std::size_t i = 0; i < d.size();) {
    std::size_t n = utf8_sequence(d, i, reason, bad_end);
    if (n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(d[i]));
      std::string where =
          bad_end > i + 1
              ? "bytes in position " + std::to_string(i) + "-" + std::to_string(bad_end - 1)
              : "byte " + std::string(buf) + " in position " + std::to_string(i);
      raise("UnicodeDecodeError", "'utf-8' codec can't decode " + where + ": " + reason);
    }
    i += n;
  }
  return std::string(d);
}

}  // namespace spinwatch::lang
