/*
 * Maps the case of UTF-8 text one code point at a time, using the records of the Unicode tables.
 * The whole-text functions decode the input and append to a new string, through the single code
 * point functions where context doesn't matter and through append_lower_at() where a capital sigma
 * may need its neighbours. Those neighbours are read from the input, never from the output built
 * so far.
 */
#include "text/case_mapping.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace spinwatch::text {
namespace {

constexpr char32_t kCapitalSigma = 0x3A3;

// `field` has two meanings. Without `extended` it is a signed distance to the mapped code point:
// 32 takes U+0041 to U+0061. With it, `field` leads to a sequence in the extra table and its low
// two bits give the length, so one code point can become up to three.
void append_mapped(std::string& out, char32_t c, std::int32_t field, bool extended) {
  if (!extended) {
    append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + field));
    return;
  }
  const char32_t* mapped = tables::case_extra(field);
  for (int i = 0; i < (field & 3); ++i) append_utf8(out, mapped[i]);
}

bool is_cased(char32_t c) { return has_flag(c, tables::kCased); }
bool is_case_ignorable(char32_t c) { return has_flag(c, tables::kCaseIgnorable); }

// Lower case of the code point `c` that spans [start, end) of `text`: capital
// sigma becomes final sigma when a cased letter comes before it and none
// after, looking past case-ignorable characters on both sides (as CPython).
void append_lower_at(std::string& out, std::string_view text, std::size_t start, std::size_t end,
                     char32_t c) {
  if (c != kCapitalSigma) {
    append_lower(out, c);
    return;
  }
  // Stays false when no cased letter is found before the sigma, so a sigma standing alone gets the
  // ordinary small form.
  bool final_sigma = false;
  // The loop has no step of its own because previous_code_point() moves `pos` back;
  // next_code_point() moves it on in the loop below.
  for (std::size_t pos = start; pos > 0;) {
    const char32_t before = previous_code_point(text, pos);
    if (is_case_ignorable(before)) continue;
    final_sigma = is_cased(before);
    break;
  }
  // Runs only if the look back found a cased letter. Reaching the end of the text leaves the sigma
  // final: the last letter of "ΟΔΟΣ" becomes U+03C2, while the first of "ΣΑ" becomes U+03C3.
  for (std::size_t pos = end; final_sigma && pos < text.size();) {
    const char32_t after = next_code_point(text, pos);
    if (is_case_ignorable(after)) continue;
    final_sigma = !is_cased(after);
    break;
  }
  append_utf8(out, final_sigma ? 0x3C2 : 0x3C3);
}

// Calls fn(start, end, c) for every code point of `text`.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn fn) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    fn(start, pos, c);
  }
}

}  // namespace

void append_lower(std::string& out, char32_t c) {
  const auto& r = tables::record(c);
  append_mapped(out, c, r.lower, (r.flags & tables::kLowerExtended) != 0);
}

void append_upper(std::string& out, char32_t c) {
  const auto& r = tables::record(c);
  append_mapped(out, c, r.upper, (r.flags & tables::kUpperExtended) != 0);
}

void append_title(std::string& out, char32_t c) {
  const auto& r = tables::record(c);
  append_mapped(out, c, r.title, (r.flags & tables::kTitleExtended) != 0);
}

void append_casefold(std::string& out, char32_t c) {
  const auto& r = tables::record(c);
  append_mapped(out, c, r.fold, (r.flags & tables::kFoldExtended) != 0);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    // ASCII letters are shifted directly, without a table lookup. Everything else needs its
    // offsets passed along for the sigma rule.
    if (c < 0x80)
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    else
      append_lower_at(out, text, start, end, c);
  });
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out;
  // Only a first guess at the size, as a full mapping may take more bytes than its source.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (c < 0x80)
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    else
      append_upper(out, c);
  }
  return out;
}

std::string casefold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_casefold(out, next_code_point(text, pos));
  return out;
}

std::string to_title(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool previous_cased = false;
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    if (previous_cased)
      append_lower_at(out, text, start, end, c);
    else
      append_title(out, c);
    // Tests the input character, not its mapping. Any uncased character starts a new run, so
    // "they're" becomes "They'Re".
    previous_cased = is_cased(c);
  });
  return out;
}

std::string capitalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    // Offset 0 marks the first code point; it gets title case, which for some characters differs
    // from upper case.
    if (start == 0)
      append_title(out, c);
    else
      append_lower_at(out, text, start, end, c);
  });
  return out;
}

std::string swap_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](std::size_t start, std::size_t end, char32_t c) {
    // A code point with neither flag is copied as it is. The sigma rule sees the input's
    // neighbours, so "aΣ" becomes "Aς".
    if (has_flag(c, tables::kUpper))
      append_lower_at(out, text, start, end, c);
    else if (has_flag(c, tables::kLower))
      append_upper(out, c);
    else
      append_utf8(out, c);
  });
  return out;
}

}  // namespace spinwatch::text
