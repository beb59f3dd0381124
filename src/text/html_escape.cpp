#include "text/html_escape.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace spinwatch::text {

namespace {

// The entity for each byte that needs one (empty for the rest).
struct Entities {
  std::string_view of[256];
  constexpr Entities() {
    of[static_cast<unsigned char>('&')] = "&amp;";
    of[static_cast<unsigned char>('<')] = "&lt;";
    of[static_cast<unsigned char>('>')] = "&gt;";
    of[static_cast<unsigned char>('"')] = "&quot;";
    of[static_cast<unsigned char>('\'')] = "&#039;";
  }
};
constexpr Entities ENTITIES;

#ifdef __SSE2__
// A bit for each of the sixteen bytes at `p` that needs an entity.
int special_bytes(const char* p) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')),
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<'))),
                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')),
                                             _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))),
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\''))));
  return _mm_movemask_epi8(hits);
}
#endif

// The first byte from `p` on that needs an entity, or `end`. Most text has
// none, so the scan is most of the cost of escaping: where SSE2 is there
// (every x86-64), sixteen bytes are tested at once, a short rest copied into
// a block of its own first (reading past `end` is not allowed).
const char* next_special(const char* p, const char* const end) {
#ifdef __SSE2__
  for (; end - p >= 16; p += 16) {
    if (const int mask = special_bytes(p)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  if (p == end) return end;
  char rest[16] = {};
  const auto size = static_cast<std::size_t>(end - p);
  std::memcpy(rest, p, size);
  const int mask = special_bytes(rest);
  return mask != 0 ? p + __builtin_ctz(static_cast<unsigned>(mask)) : end;
#else
  while (p != end && ENTITIES.of[static_cast<unsigned char>(*p)].empty()) ++p;
  return p;
#endif
}

}  // namespace

void html_escape_to(std::string& out, std::string_view text) {
  // One pass replacing each character is the same as the five replacements in
  // order, because only the first one (&) could meet the others' output. The
  // runs between the characters go out whole.
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = next_special(run, end); p != end; p = next_special(run, end)) {
    out.append(run, static_cast<std::size_t>(p - run));
    out += ENTITIES.of[static_cast<unsigned char>(*p)];
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

std::size_t html_escaped_size(std::string_view text) {
  std::size_t size = text.size();
  const char* const end = text.data() + text.size();
  for (const char* p = next_special(text.data(), end); p != end; p = next_special(p + 1, end))
    size += ENTITIES.of[static_cast<unsigned char>(*p)].size() - 1;
  return size;
}

std::string html_escape(std::string_view text) {
  std::string out;
  html_escape_to(out, text);
  return out;
}

}  // namespace spinwatch::text
