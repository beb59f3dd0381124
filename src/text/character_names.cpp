/*
 * Turns a Unicode character name into its code point. lookup_character_name() handles the two
 * algorithmic families first, by arithmetic for Hangul syllables and by hex digits for unified
 * ideographs, and a name with either prefix is settled there. Other names are raised to upper case
 * and tried as a prefix with hex digits, then against the packed list, which is decoded from its
 * start on each lookup. A name that fits nowhere gives nullopt.
 */
#include "text/character_names.h"

#include <array>
#include <cstdint>
#include <string>

#include "text/unicode_tables.h"

namespace spinwatch::text {
namespace {

constexpr std::string_view kHangulPrefix = "HANGUL SYLLABLE ";
constexpr std::string_view kUnifiedPrefix = "CJK UNIFIED IDEOGRAPH-";
constexpr char32_t kHangulFirst = 0xAC00;

// The jamo that spell Hangul syllable names, in the standard's order.
constexpr std::array<std::string_view, 19> kJamoL = {"G", "GG", "N", "D",  "DD", "R", "M",
                                                     "B", "BB", "S", "SS", "",   "J", "JJ",
                                                     "C", "K",  "T", "P",  "H"};
constexpr std::array<std::string_view, 21> kJamoV = {"A",   "AE", "YA", "YAE", "EO", "E",  "YEO",
                                                     "YE",  "O",  "WA", "WAE", "OE", "YO", "U",
                                                     "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
constexpr std::array<std::string_view, 28> kJamoT = {
    "",   "G",  "GG", "GS", "N",  "NJ", "NH", "D",  "L", "LG", "LM", "LB", "LS", "LT",
    "LP", "LH", "M",  "B",  "BS", "S",  "SS", "NG", "J", "C",  "K",  "T",  "P",  "H"};

// The longest jamo of `column` that `name` starts with (CPython's greedy
// reading); -1 when none does.
template <std::size_t N>
int longest_jamo(std::string_view& name, const std::array<std::string_view, N>& column) {
  // On a match, the jamo is removed from the caller's view, so successive calls read a syllable
  // from left to right. An empty entry matches any text but gives way to a longer one: "GG" beats
  // "G", and a text starting with a vowel takes the empty leading jamo.
  int found = -1;
  std::size_t length = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view jamo = column[i];
    if ((found < 0 || jamo.size() > length) && name.substr(0, jamo.size()) == jamo) {
      found = static_cast<int>(i);
      length = jamo.size();
    }
  }
  name.remove_prefix(length);
  return found;
}

std::optional<char32_t> hangul_syllable(std::string_view jamo) {
  const int l = longest_jamo(jamo, kJamoL);
  const int v = longest_jamo(jamo, kJamoV);
  const int t = longest_jamo(jamo, kJamoT);
  // Left-over letters mean the text is not exactly one syllable.
  if (l < 0 || v < 0 || t < 0 || !jamo.empty()) return std::nullopt;
  // Each leading jamo spans 21 vowels and each vowel 28 endings, the empty one included. "HAN"
  // reads as 18, 0 and 4, so (18 * 21 + 0) * 28 + 4 = 10588, which added to U+AC00 gives U+D55C.
  return kHangulFirst + static_cast<char32_t>((l * 21 + v) * 28 + t);
}

// Hex digits (upper case only) of at most six digits, or nullopt.
std::optional<char32_t> hex_value(std::string_view digits) {
  // Six digits fill at most 24 bits, so `value` can't overflow.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  char32_t value = 0;
  for (char ch : digits) {
    int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

// The hex form that names use: upper case, at least four digits.
std::string name_hex(char32_t c) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The two highest digits appear only when they are needed, the lower four always: 0x41 gives
  // "0041" and 0x1F600 gives "1F600".
  for (int shift = 20; shift >= 0; shift -= 4)
    if (shift < 16 || (c >> shift) != 0 || !out.empty()) out += digits[(c >> shift) & 0xF];
  return out;
}

bool in_ranges(const tables::NameRange* ranges, std::size_t count, std::string_view prefix,
               char32_t c) {
  for (std::size_t i = 0; i < count; ++i)
    if (ranges[i].prefix == prefix && c >= ranges[i].first && c <= ranges[i].last) return true;
  return false;
}

std::optional<char32_t> unified_ideograph(std::string_view digits) {
  if (digits.size() != 4 && digits.size() != 5) return std::nullopt;
  auto c = hex_value(digits);
  const auto& t = tables::name_tables();
  if (!c || !in_ranges(t.unified, t.unified_count, "", *c)) return std::nullopt;
  return c;
}

// Names of a prefix and the code point in hex, other than the unified
// ideographs: `upper` is the name in upper case.
std::optional<char32_t> ranged_name(std::string_view upper) {
  const auto& t = tables::name_tables();
  for (std::size_t i = 0; i < t.range_count; ++i) {
    const std::string_view prefix = t.ranges[i].prefix;
    if (upper.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = upper.substr(prefix.size());
    auto c = hex_value(digits);
    // Writing the value back as hex rejects padded digits: "0F900" parses to 0xF900, whose proper
    // form is "F900". The first range whose prefix fits decides the outcome, and in_ranges() then
    // checks all ranges sharing that prefix.
    if (c && name_hex(*c) == digits && in_ranges(t.ranges, t.range_count, prefix, *c)) return c;
    return std::nullopt;
  }
  return std::nullopt;
}

// One word of a name and whether a '-' (not a ' ') comes before it.
struct NameWord {
  std::uint16_t word;
  bool hyphen;
};
constexpr std::size_t kMaxNameWords = 32;  // tools/gen_unicode.py checks it

// Compares word by word without building the name. The separator belongs to the word after it, so
// the first word's `hyphen` is ignored.
bool name_matches(const tables::NameTables& t, const NameWord* words, std::size_t count,
                  std::string_view upper) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (at >= upper.size() || upper[at] != (words[i].hyphen ? '-' : ' ')) return false;
      ++at;
    }
    const std::uint16_t begin = t.word_offsets[words[i].word];
    // A word has no terminator; it ends where the next offset begins.
    const std::string_view word(t.words + begin, t.word_offsets[words[i].word + 1] - begin);
    if (upper.substr(at, word.size()) != word) return false;
    at += word.size();
  }
  // Without this check, an entry that is only the beginning of `upper` would match.
  return at == upper.size();
}

// Walks the word-coded entries (see tools/gen_unicode.py, write_names) for
// `upper`: each shares its first words with the entry before it.
std::optional<char32_t> listed_name(std::string_view upper) {
  const auto& t = tables::name_tables();
  std::array<NameWord, kMaxNameWords> words{};
  std::size_t count = 0;
  char32_t c = 0;
  for (std::size_t pos = 0; pos < t.entries_size;) {
    char32_t delta = 0;
    // The distance from the previous code point comes in groups of seven bits, lowest first, and a
    // byte below 0x80 ends it: 0xAC 0x02 gives 44 + 256 = 300. Since distances add up, entries
    // can't be skipped or read out of order.
    for (int shift = 0;; shift += 7) {
      const unsigned char byte = t.entries[pos++];
      delta |= static_cast<char32_t>(byte & 0x7F) << shift;
      if (byte < 0x80) break;
    }
    c += delta;
    // The number of words kept from the previous entry; new ones are written after them, so
    // `words` must survive from one pass to the next.
    count = t.entries[pos++];
    bool hyphen = false;
    // Zero ends the entry, and 1 puts a hyphen before the next word only.
    for (unsigned char byte; (byte = t.entries[pos++]) != 0;) {
      if (byte == 1) {
        hyphen = true;
        continue;
      }
      std::size_t n = byte - 2u;
      // Bytes 2 to 191 stand for words 0 to 189. From 192 on, a second byte extends the number:
      // 192 and 0 give 190, 193 and 5 give 190 + 256 + 5 = 451.
      if (byte >= 192) n = 190 + ((static_cast<std::size_t>(byte - 192) << 8) | t.entries[pos++]);
      // The bound keeps writes inside the array.
      if (count < kMaxNameWords) words[count++] = {static_cast<std::uint16_t>(n), hyphen};
      hyphen = false;
    }
    if (name_matches(t, words.data(), count, upper)) return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<char32_t> lookup_character_name(std::string_view name) {
  // Both prefixes are compared before any change of case, which is why these two families match in
  // upper case only.
  if (name.substr(0, kHangulPrefix.size()) == kHangulPrefix)
    return hangul_syllable(name.substr(kHangulPrefix.size()));
  if (name.substr(0, kUnifiedPrefix.size()) == kUnifiedPrefix)
    return unified_ideograph(name.substr(kUnifiedPrefix.size()));
  std::string upper(name);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (auto c = ranged_name(upper)) return c;
  return listed_name(upper);
}

}  // namespace spinwatch::text
