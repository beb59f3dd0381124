// The methods of str.
#include "lang/lib/str_methods.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/heap.h"
#include "lang/iteration.h"
#include "lang/lib/arguments.h"
#include "lang/lib/codecs.h"
#include "lang/lib/value_format.h"
#include "lang/objects.h"
#include "text/case_mapping.h"
#include "text/str_predicates.h"
#include "text/substring_search.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// Stands for "no maximum" in the split and replace loops, which count down from it or compare
// against it.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

const std::string& text_of(const Value& self) { return self.as_str(); }

// One step per character that a method reads.
void count_steps(CallContext& ctx, std::string_view text) {
  // The size is in bytes; the extra one makes a call on an empty text cost a step too.
  ctx.step(static_cast<std::int64_t>(text.size()) + 1);
}

// The reference returned belongs to v, so it is usable only as long as v lives.
const std::string& str_argument(const Value& v, std::string_view message_prefix) {
  if (!v.is_str()) type_error(fmt::format("{}{}", message_prefix, type_name(v)));
  return v.as_str();
}

// The code point range [start, end) that find(), count() and startswith()
// see, as CPython adjusts optional slice bounds; false when start is past
// the end.
struct Window {
  std::size_t begin = 0;  // byte offsets
  std::size_t end = 0;
  std::int64_t first = 0;  // code point index of begin
  bool valid = true;
};

// Negative bounds count from the end: for "hello", start -3 without an end gives code points 2 to
// 5. Bounds still negative after adding the length become 0.
Window window(const Value& self, const Value* start, const Value* end) {
  const Str& s = self.str_object();
  auto length = static_cast<std::int64_t>(s.length());
  // The defaults cover the whole text for bounds that are not given.
  std::int64_t first = 0, last = length;
  optional_integer(start, first);
  optional_integer(end, last);
  if (last > length)
    last = length;
  else if (last < 0)
    last = std::max<std::int64_t>(0, last + length);
  if (first < 0) first = std::max<std::int64_t>(0, first + length);
  Window w;
  // Keeps the start before it is clamped below; it is meaningful only while the window is valid.
  w.first = first;
  // For "abc", start 3 passes this test and gives a valid empty window, while start 4, or start 2
  // with end 1, gives an invalid one.
  if (first > length || first > last) {
    w.valid = first <= last;  // an empty window inside the text still matches ''
    if (first > length) w.valid = false;
    // Even an invalid window gets offsets inside the text with begin <= end, so the lookups below
    // stay in range.
    first = std::min(first, length);
    last = std::max(last, first);
  }
  w.begin = s.offset(static_cast<std::size_t>(first));
  w.end = s.offset(static_cast<std::size_t>(last));
  return w;
}

// Counts from the start of the text, so the cost grows with the position. Byte 3 of "éab" is index
// 2, as "é" takes two bytes.
std::int64_t code_index(const std::string& text, std::size_t byte) {
  return static_cast<std::int64_t>(text::code_point_count(std::string_view(text).substr(0, byte)));
}

// find()/rfind(): the code point index, or -1.
std::int64_t find_in(CallContext& ctx, const Value& self, Args& args, std::string_view name,
                     bool reverse) {
  // Also serves index(), which passes its own name so that argument errors mention the method
  // called.
  std::string qualified = fmt::format("str.{}", name);
  auto a = keyword_arguments(args, {.name = name,
                                    .names = {"sub", "start", "end"},
                                    .required = 1,
                                    .positional_only = 3,
                                    .old_style_minimum = true,
                                    .qualified_name = qualified});
  Window w = window(self, a[1], a[2]);  // bounds first, as CPython checks them
  const std::string& sub = str_argument(*a[0], "must be str, not ");
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  if (!w.valid || w.end - w.begin < sub.size()) {
    if (w.valid && sub.empty()) return reverse ? code_index(text, w.end) : w.first;
    return -1;
  }
  // Searching only the window keeps out a match that would run past its end.
  std::string_view hay = std::string_view(text).substr(w.begin, w.end - w.begin);
  std::size_t at = reverse ? text::rfind_substring(hay, sub) : text::find_substring(hay, sub);
  if (at == std::string_view::npos) return -1;
  // The hit is relative to the window, so begin is added back: in "éabab", find("ab", 2) starts at
  // byte 3, hits at 1, and byte 4 is index 3.
  return code_index(text, w.begin + at);
}

// Shared by startswith() and endswith(). Whole encoded texts are compared byte by byte, which
// needs no decoding.
bool affix_match(CallContext& ctx, const Value& self, Args& args, std::string_view name,
                 bool at_start) {
  std::string qualified = fmt::format("str.{}", name);
  auto a = keyword_arguments(args, {.name = name,
                                    .names = {"prefix", "start", "end"},
                                    .required = 1,
                                    .positional_only = 3,
                                    .old_style_minimum = true,
                                    .qualified_name = qualified});
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  Window w = window(self, a[1], a[2]);
  auto matches = [&](const std::string& affix) {
    // Tested before the affix, so even '' does not match when start lies past the end.
    if (!w.valid) return false;
    std::string_view part = std::string_view(text).substr(w.begin, w.end - w.begin);
    // Also keeps the subtraction for the suffix case from wrapping below zero.
    if (affix.size() > part.size()) return false;
    charge_work(affix.size());  // a tuple may hold the text a million times
    return at_start ? part.substr(0, affix.size()) == affix
                    : part.substr(part.size() - affix.size()) == affix;
  };
  if (a[0]->is_tuple()) {
    // Items are checked one at a time and the first match returns, so a non-str item after a match
    // raises no error. An empty tuple matches nothing.
    for (const Value& item : a[0]->as_tuple().items()) {
      if (!item.is_str())
        type_error(
            fmt::format("tuple for {} must only contain str, not {}", name, type_name(item)));
      if (matches(item.as_str())) return true;
    }
    return false;
  }
  if (!a[0]->is_str())
    type_error(
        fmt::format("{} first arg must be str or a tuple of str, not {}", name, type_name(*a[0])));
  return matches(a[0]->as_str());
}

// The fill character of center(), ljust() and rjust().
std::string fill_argument(const Value* v) {
  if (!v) return " ";
  if (!v->is_str())
    type_error(
        fmt::format("The fill character must be a unicode character, not {}", type_name(*v)));
  // Counts code points, not bytes, so a fill character may take several bytes.
  if (text::code_point_count(v->as_str()) != 1)
    type_error("The fill character must be exactly one character long");
  return v->as_str();
}

// Pads on the left for "rjust", on the right for "ljust" and on both sides for any other name, so
// the callers' literals choose the layout.
Value justify(CallContext& ctx, const Value& self, Args& args, std::string_view name) {
  auto a = positional_arguments(args, name, 1, 2);
  std::int64_t width = integer_argument(*a[0]);
  std::string fill = fill_argument(a[1]);
  auto length = static_cast<std::int64_t>(self.str_object().length());
  // Also covers zero and negative widths; past this line margin is at least 1.
  if (width <= length) return self;
  std::int64_t margin = width - length;
  // The margin is a count of fill characters, so their byte size is given as well, before anything
  // is built.
  reserve_memory(static_cast<std::size_t>(margin), fill.size());
  ctx.step(margin);
  // When centering cannot be even, the odd fill goes left only if margin and width are both odd.
  // Length 2 in width 5 has margin 3 and puts 1 + 1 = 2 on the left; length 1 in width 4 has
  // margin 3 and puts 1 there.
  std::int64_t left = name == "rjust"   ? margin
                      : name == "ljust" ? 0
                                        : margin / 2 + (margin & width & 1);
  return Value::str(text::repeat(fill, static_cast<std::size_t>(left)) + text_of(self) +
                    text::repeat(fill, static_cast<std::size_t>(margin - left)));
}

// The pieces of a split, checked against the render's memory as they pile
// up: a 60 MB text of one-letter words must fail, not allocate gigabytes.
class Parts {
 public:
  void add(std::string_view piece) {
    // Counts what the piece will cost once it is a Value with its own Str, not only its bytes.
    bytes_ += piece.size() + sizeof(Value) + sizeof(Str);
    parts_.emplace_back(piece);
    // The check runs at each 4096th piece with the running total. A shorter list passes no check
    // here and is first measured in make_str_list().
    if (parts_.size() % 4096 == 0) reserve_memory(bytes_);
  }
  std::vector<std::string>& list() { return parts_; }

 private:
  std::vector<std::string> parts_;
  std::size_t bytes_ = 0;
};

// Takes the pieces by value and moves each one into its Value, so their text is not copied again.
Value make_str_list(CallContext& ctx, std::vector<std::string> parts) {
  ctx.step(static_cast<std::int64_t>(parts.size()));
  reserve_memory(parts.size(), sizeof(Value));
  std::vector<Value> items;
  items.reserve(parts.size());
  for (auto& part : parts) items.push_back(Value::str(std::move(part)));
  return Value::list(std::move(items));
}

// Tests the code point that starts at pos and sets next to the byte after it. Needs pos <
// text.size().
bool space_after(std::string_view text, std::size_t pos, std::size_t& next) {
  next = pos;
  return text::is_space_char(text::next_code_point(text, next));
}

// The mirror of space_after(): tests the code point that ends at pos and sets previous to its
// first byte. Needs pos > 0.
bool space_before(std::string_view text, std::size_t pos, std::size_t& previous) {
  previous = pos;
  return text::is_space_char(text::previous_code_point(text, previous));
}

// str.split() and rsplit() with no separator: runs of whitespace separate,
// and whitespace at the ends makes no empty pieces.
std::vector<std::string> split_whitespace(std::string_view text, std::int64_t maxcount,
                                          bool from_right) {
  Parts parts;
  std::size_t n = text.size(), step = 0;
  if (!from_right) {
    std::size_t i = 0;
    // Each round skips whitespace and then takes one word, so maxcount limits the words cut off,
    // not the pieces returned.
    while (maxcount-- > 0) {
      while (i < n && space_after(text, i, step)) i = step;
      // Only whitespace was left, so no empty piece is added.
      if (i == n) break;
      std::size_t j = i;
      // The character at i is known not to be a space; the call is made only to get the position
      // after it.
      space_after(text, i, step);
      i = step;
      while (i < n && !space_after(text, i, step)) i = step;
      parts.add(text.substr(j, i - j));
    }
    // Reached with text left only when maxcount ran out. The rest loses its leading whitespace but
    // keeps the trailing: "a b  c " with a limit of 1 gives "a" and "b  c ".
    if (i < n) {
      while (i < n && space_after(text, i, step)) i = step;
      if (i != n) parts.add(text.substr(i));
    }
    // list() returns a reference, so the move is what keeps the vector from being copied.
    return std::move(parts.list());
  }
  std::size_t i = n;  // the code point before i is the one looked at
  while (maxcount-- > 0) {
    while (i > 0 && space_before(text, i, step)) i = step;
    if (i == 0) break;
    // j is the end of the word, and i then walks left to its start.
    std::size_t j = i;
    space_before(text, i, step);
    i = step;
    while (i > 0 && !space_before(text, i, step)) i = step;
    parts.add(text.substr(i, j - i));
  }
  // The rest after the limit loses only its trailing whitespace: " a  b c" with a limit of 1 gives
  // " a  b" and "c".
  if (i > 0) {
    while (i > 0 && space_before(text, i, step)) i = step;
    if (i > 0) parts.add(text.substr(0, i));
  }
  // Pieces were collected from right to left, so they are turned back into text order.
  std::reverse(parts.list().begin(), parts.list().end());
  return std::move(parts.list());
}

// Gives one piece more than the separators used, empty ones included, so an empty text yields one
// empty piece. The separator must not be empty, or the search would stop advancing; split() checks
// that.
std::vector<std::string> split_by(std::string_view text, std::string_view sep,
                                  std::int64_t maxcount, bool from_right) {
  Parts parts;
  if (!from_right) {
    std::size_t start = 0;
    while (maxcount-- > 0) {
      std::size_t at = text::find_substring(text, sep, start);
      if (at == std::string::npos) break;
      parts.add(text.substr(start, at - start));
      start = at + sep.size();
    }
    // The remainder is added even when empty: "a," split at "," gives "a" and "".
    parts.add(text.substr(start));
    return std::move(parts.list());
  }
  std::size_t end = text.size();
  while (maxcount-- > 0) {
    // Keeps the unsigned subtraction in the next line from wrapping.
    if (end < sep.size()) break;
    // A match may start no later than this, so that it ends at or before end and does not overlap
    // the one found before. Splitting "aaa" at "aa" from the right hits at 1 and gives "a" and "",
    // where the left direction gives "" and "a".
    std::size_t at = text::rfind_substring(text, sep, end - sep.size());
    if (at == std::string::npos) break;
    parts.add(text.substr(at + sep.size(), end - at - sep.size()));
    end = at;
  }
  parts.add(text.substr(0, end));
  std::reverse(parts.list().begin(), parts.list().end());
  return std::move(parts.list());
}

Value split(CallContext& ctx, const Value& self, Args& args, std::string_view name,
            bool from_right) {
  auto a = keyword_arguments(args, {.name = name, .names = {"sep", "maxsplit"}});
  std::int64_t maxsplit = a[1] ? integer_argument(*a[1]) : -1;
  // Any negative maxsplit means no limit; zero makes no cut at all.
  std::int64_t maxcount = maxsplit < 0 ? kNoLimit : maxsplit;
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  // A missing separator and an explicit None both select whitespace splitting, which drops empty
  // pieces where split_by() keeps them.
  if (!a[0] || a[0]->is_none())
    return make_str_list(ctx, split_whitespace(text, maxcount, from_right));
  const std::string& sep = str_argument(*a[0], "must be str or None, not ");
  if (sep.empty()) value_error("empty separator");
  return make_str_list(ctx, split_by(text, sep, maxcount, from_right));
}

// The code points of strip()'s argument, or whitespace when it is None.
Value strip(CallContext& ctx, const Value& self, Args& args, std::string_view name, bool left,
            bool right) {
  auto a = positional_arguments(args, name, 0, 1);
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  std::vector<char32_t> chars;
  bool whitespace = !a[0] || a[0]->is_none();
  if (!whitespace) {
    if (!a[0]->is_str()) type_error(fmt::format("{} arg must be None or str", name));
    const std::string& set = a[0]->as_str();
    // The argument is a set of characters, not a prefix or suffix, so it is decoded into code
    // points and their order does not matter. An empty argument strips nothing.
    for (std::size_t pos = 0; pos < set.size();) chars.push_back(text::next_code_point(set, pos));
  }
  auto strips = [&](char32_t c) {
    return whitespace ? text::is_space_char(c)
                      : std::find(chars.begin(), chars.end(), c) != chars.end();
  };
  std::size_t i = 0, j = text.size(), step = 0;
  if (left) {
    while (i < j) {
      // step is a trial position; i moves only once the character is known to be stripped.
      step = i;
      if (!strips(text::next_code_point(text, step))) break;
      i = step;
    }
  }
  if (right) {
    // Stops where the left scan ended, so a text made only of stripped characters ends with i == j
    // and gives an empty string.
    while (j > i) {
      step = j;
      if (!strips(text::previous_code_point(text, step))) break;
      j = step;
    }
  }
  // Nothing was stripped, so the same value is returned instead of a copy.
  if (i == 0 && j == text.size()) return self;
  return Value::str(text.substr(i, j - i));
}

Value partition(CallContext& ctx, const Value& self, Args& args, std::string_view name,
                bool from_right) {
  const Value& sep_value = expect_one_argument(args, fmt::format("str.{}", name));
  const std::string& sep = str_argument(sep_value, "must be str, not ");
  if (sep.empty()) value_error("empty separator");
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  std::size_t at = from_right ? text::rfind_substring(text, sep) : text::find_substring(text, sep);
  // Without a match the whole text goes first for partition() and last for rpartition(), with two
  // empty strings filling the tuple.
  if (at == std::string::npos) {
    if (from_right) return Value::tuple({Value::str(""), Value::str(""), self});
    return Value::tuple({self, Value::str(""), Value::str("")});
  }
  // "a=b=c" at "=" gives "a" and "b=c" around the separator from the left, and "a=b" and "c" from
  // the right. The caller's separator value itself goes into the middle.
  return Value::tuple(
      {Value::str(text.substr(0, at)), sep_value, Value::str(text.substr(at + sep.size()))});
}

Value str_replace(CallContext& ctx, const Value& self, Args& args) {
  auto a = positional_arguments(args, "replace", 2, 3);
  const std::string& old = str_argument(*a[0], "replace() argument 1 must be str, not ");
  const std::string& replacement = str_argument(*a[1], "replace() argument 2 must be str, not ");
  std::int64_t count = a[2] ? integer_argument(*a[2]) : -1;
  // A count of zero stays zero, finds no hits and returns the text unchanged.
  if (count < 0) count = kNoLimit;
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  // Count first, so that the result's size is known before it is built.
  std::vector<std::size_t> hits;
  // An empty pattern matches before each code point and once at the end: "ab" has hits 0, 1 and 2,
  // so replacing with "-" gives "-a-b-".
  if (old.empty()) {
    for (std::size_t pos = 0;;) {
      if (static_cast<std::int64_t>(hits.size()) >= count) break;
      hits.push_back(pos);
      // The end position counts as a hit, but there is no character left to decode there.
      if (pos >= text.size()) break;
      text::next_code_point(text, pos);
    }
  } else {
    // The search resumes after the whole match, so hits do not overlap: "aaa" holds "aa" once.
    for (std::size_t pos = text::find_substring(text, old);
         pos != std::string::npos && static_cast<std::int64_t>(hits.size()) < count;
         pos = text::find_substring(text, old, pos + old.size()))
      hits.push_back(pos);
  }
  if (hits.empty()) return self;
  // An upper bound, since the bytes of the replaced pieces are not subtracted.
  reserve_memory(text.size() + hits.size() * replacement.size());
  ctx.step(static_cast<std::int64_t>(hits.size()));
  std::string out;
  std::size_t last = 0;
  // Copies the gap before each hit, then the replacement, and skips the old text: "aXbX" with "X"
  // to "--" has hits 1 and 3 and gives "a--b--".
  for (std::size_t at : hits) {
    out.append(text, last, at - last);
    out += replacement;
    last = at + old.size();
  }
  out.append(text, last, std::string::npos);
  return Value::str(std::move(out));
}

Value str_splitlines(CallContext& ctx, const Value& self, Args& args) {
  auto a = keyword_arguments(args, {.name = "splitlines", .names = {"keepends"}});
  bool keepends = a[0] && integer_argument(*a[0]) != 0;
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  Parts lines;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // at is where the line break starts and pos where the next line starts; keepends chooses
    // between them as the end of the piece.
    std::size_t at = pos;
    char32_t c = text::next_code_point(text, pos);
    if (!text::is_line_break(c)) continue;
    // "\r\n" is one break; without this step it would produce an extra empty line.
    if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    lines.add(std::string_view(text).substr(start, (keepends ? pos : at) - start));
    start = pos;
  }
  // Only text after the last break makes a final line, so "a\n" gives "a" alone, while "\n\n"
  // gives two empty lines.
  if (start < text.size()) lines.add(std::string_view(text).substr(start));
  return make_str_list(ctx, std::move(lines.list()));
}

Value str_join(CallContext& ctx, const Value& self, Args& args) {
  const Value& iterable = expect_one_argument(args, "str.join");
  if (!iterable.is_str() && !iterable.is_list() && !iterable.is_tuple() && !iterable.is_dict() &&
      !iterable.is_range() && !iterable.is_view() && !iterable.is_bytes() &&
      iterable.kind() != Kind::iterator)
    type_error("can only join an iterable");
  // All items are gathered first because they are read twice, once for type and size and once to
  // build the text.
  std::vector<Value> items = to_vector(ctx, iterable);
  const std::string& sep = text_of(self);
  // The test for no items keeps size() - 1 from wrapping to a huge number.
  std::size_t total = items.empty() ? 0 : sep.size() * (items.size() - 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A wrong item is reported by its index before any output is built.
    if (!items[i].is_str())
      type_error(
          fmt::format("sequence item {}: expected str instance, {} found", i, type_name(items[i])));
    total += items[i].as_str().size();
  }
  reserve_memory(total);
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i].as_str();
  }
  return Value::str(std::move(out));
}

Value str_encode(CallContext& ctx, const Value& self, Args& args) {
  auto a = keyword_arguments(args, {.name = "encode", .names = {"encoding", "errors"}});
  // As CPython's argument checks, which name None itself rather than its type.
  auto argument = [](const Value* v, const char* what, const char* fallback) -> std::string {
    // Only an argument that was not passed takes the fallback; an explicit None is an error.
    if (!v) return fallback;
    if (!v->is_str())
      type_error(fmt::format("encode() argument '{}' must be str, not {}", what,
                             v->is_none() ? "None" : type_name(*v)));
    return v->as_str();
  };
  // Encoding is checked before errors, which decides the message when both have a wrong type.
  std::string encoding = argument(a[0], "encoding", "utf-8");
  std::string errors = argument(a[1], "errors", "strict");
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  return Value::bytes(encode_text(text, encoding, errors));
}

// The methods that map the text, or test it, and take no arguments.
Value mapped(CallContext& ctx, const Value& self, Args& args, std::string_view qualified,
             std::string (*map)(std::string_view)) {
  expect_no_arguments(args, qualified);
  count_steps(ctx, text_of(self));
  // Case mapping can lengthen a text, so room is checked before the result exists: U+0390 takes
  // two bytes in UTF-8, and its full uppercase is three code points of two bytes each.
  reserve_memory(text_of(self).size() * 3);
  return Value::str(map(text_of(self)));
}

// The counterpart of mapped() for yes/no tests: it charges for reading the text but reserves
// nothing, as no text is built.
Value tested(CallContext& ctx, const Value& self, Args& args, std::string_view qualified,
             bool (*test)(std::string_view)) {
  expect_no_arguments(args, qualified);
  count_steps(ctx, text_of(self));
  return Value::boolean(test(text_of(self)));
}

Value str_upper(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.upper", text::to_upper);
}

Value str_lower(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.lower", text::to_lower);
}

Value str_title(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.title", text::to_title);
}

Value str_capitalize(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.capitalize", text::capitalize);
}

Value str_swapcase(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.swapcase", text::swap_case);
}

Value str_isalnum(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isalnum", text::is_alnum);
}

Value str_isalpha(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isalpha", text::is_alpha);
}

Value str_isdigit(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isdigit", text::is_digit);
}

Value str_islower(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.islower", text::is_lower);
}

Value str_isspace(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isspace", text::is_space);
}

Value str_istitle(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.istitle", text::is_title);
}

Value str_isupper(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isupper", text::is_upper);
}

Value str_casefold(CallContext& ctx, const Value& self, Args& args) {
  return mapped(ctx, self, args, "str.casefold", text::casefold);
}

Value str_isascii(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isascii", text::is_ascii);
}

Value str_isdecimal(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isdecimal", text::is_decimal);
}

Value str_isidentifier(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isidentifier", text::is_identifier);
}

Value str_isnumeric(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isnumeric", text::is_numeric);
}

Value str_isprintable(CallContext& ctx, const Value& self, Args& args) {
  return tested(ctx, self, args, "str.isprintable", text::is_printable);
}

Value str_center(CallContext& ctx, const Value& self, Args& args) {
  return justify(ctx, self, args, "center");
}

Value str_ljust(CallContext& ctx, const Value& self, Args& args) {
  return justify(ctx, self, args, "ljust");
}

Value str_rjust(CallContext& ctx, const Value& self, Args& args) {
  return justify(ctx, self, args, "rjust");
}

Value str_zfill(CallContext& ctx, const Value& self, Args& args) {
  std::int64_t width = integer_argument(expect_one_argument(args, "str.zfill"));
  auto length = static_cast<std::int64_t>(self.str_object().length());
  // The width counts the sign as well as the digits, and a text that is already wide enough is
  // returned as it is.
  if (width <= length) return self;
  reserve_memory(static_cast<std::size_t>(width - length));
  ctx.step(width - length);
  const std::string& text = text_of(self);
  // A leading sign stays in front of the zeros: "-42" to width 5 splits into "-" and "42" and
  // becomes "-0042". A text without a sign gets its zeros at the very start.
  std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return Value::str(text.substr(0, sign) +
                    std::string(static_cast<std::size_t>(width - length), '0') + text.substr(sign));
}

Value str_count(CallContext& ctx, const Value& self, Args& args) {
  auto a = keyword_arguments(args, {.name = "count",
                                    .names = {"sub", "start", "end"},
                                    .required = 1,
                                    .positional_only = 3,
                                    .old_style_minimum = true,
                                    .qualified_name = "str.count"});
  Window w = window(self, a[1], a[2]);  // bounds first, as CPython checks them
  const std::string& sub = str_argument(*a[0], "must be str, not ");
  const std::string& text = text_of(self);
  count_steps(ctx, text);
  // An invalid window counts nothing, not even the empty string.
  if (!w.valid) return Value::integer(0);
  std::string_view hay = std::string_view(text).substr(w.begin, w.end - w.begin);
  // The empty string fits before each code point and at the end, so "abc" counts 4 and an empty
  // window counts 1.
  if (sub.empty())
    return Value::integer(static_cast<std::int64_t>(text::code_point_count(hay)) + 1);
  std::int64_t n = 0;
  // Each search starts after the previous match, so "aaaa" holds "aa" twice, not three times.
  for (std::size_t at = text::find_substring(hay, sub); at != std::string_view::npos;
       at = text::find_substring(hay, sub, at + sub.size()))
    ++n;
  return Value::integer(n);
}

Value str_startswith(CallContext& ctx, const Value& self, Args& args) {
  return Value::boolean(affix_match(ctx, self, args, "startswith", true));
}

Value str_endswith(CallContext& ctx, const Value& self, Args& args) {
  return Value::boolean(affix_match(ctx, self, args, "endswith", false));
}

Value str_find(CallContext& ctx, const Value& self, Args& args) {
  return Value::integer(find_in(ctx, self, args, "find", false));
}

Value str_rfind(CallContext& ctx, const Value& self, Args& args) {
  return Value::integer(find_in(ctx, self, args, "rfind", true));
}

Value str_index(CallContext& ctx, const Value& self, Args& args) {
  // Uses the same search as find(), and only here does -1 become an error.
  std::int64_t at = find_in(ctx, self, args, "index", false);
  if (at < 0) value_error("substring not found");
  return Value::integer(at);
}

Value str_format(CallContext& ctx, const Value& self, Args& args) {
  return Value::str(format_with_fields(ctx, text_of(self), args));
}

Value str_strip(CallContext& ctx, const Value& self, Args& args) {
  return strip(ctx, self, args, "strip", true, true);
}

Value str_lstrip(CallContext& ctx, const Value& self, Args& args) {
  return strip(ctx, self, args, "lstrip", true, false);
}

Value str_rstrip(CallContext& ctx, const Value& self, Args& args) {
  return strip(ctx, self, args, "rstrip", false, true);
}

Value str_partition(CallContext& ctx, const Value& self, Args& args) {
  return partition(ctx, self, args, "partition", false);
}

Value str_rpartition(CallContext& ctx, const Value& self, Args& args) {
  return partition(ctx, self, args, "rpartition", true);
}

Value str_removeprefix(CallContext& ctx, const Value& self, Args& args) {
  const std::string& prefix = str_argument(expect_one_argument(args, "str.removeprefix"),
                                           "removeprefix() argument must be str, not ");
  const std::string& text = text_of(self);
  // Only the prefix's length is charged, since no more of the text than that is compared.
  count_steps(ctx, prefix);
  // For a text shorter than the prefix, compare() sees only what is there and reports a
  // difference, so no length test is needed. The prefix is removed once, even if it repeats.
  if (prefix.empty() || text.compare(0, prefix.size(), prefix) != 0) return self;
  return Value::str(text.substr(prefix.size()));
}

Value str_removesuffix(CallContext& ctx, const Value& self, Args& args) {
  const std::string& suffix = str_argument(expect_one_argument(args, "str.removesuffix"),
                                           "removesuffix() argument must be str, not ");
  const std::string& text = text_of(self);
  count_steps(ctx, suffix);
  // The length test must come first, because the subtraction in the next line would wrap for a
  // text shorter than the suffix.
  if (suffix.empty() || text.size() < suffix.size() ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return self;
  return Value::str(text.substr(0, text.size() - suffix.size()));
}

Value str_split(CallContext& ctx, const Value& self, Args& args) {
  return split(ctx, self, args, "split", false);
}

Value str_rsplit(CallContext& ctx, const Value& self, Args& args) {
  return split(ctx, self, args, "rsplit", true);
}

}  // namespace

// Lists the methods by the names scripts call them by; a new method needs an entry here to be part
// of the span.
std::span<const MethodEntry> str_methods() {
  // Must be static: the span returned does not own the entries and would otherwise point at a dead
  // local array. The names are in alphabetical order.
  static constexpr MethodEntry kTable[] = {
      {"capitalize", str_capitalize},
      {"casefold", str_casefold},
      {"center", str_center},
      {"count", str_count},
      {"encode", str_encode},
      {"endswith", str_endswith},
      {"find", str_find},
      {"format", str_format},
      {"index", str_index},
      {"isalnum", str_isalnum},
      {"isalpha", str_isalpha},
      {"isascii", str_isascii},
      {"isdecimal", str_isdecimal},
      {"isdigit", str_isdigit},
      {"isidentifier", str_isidentifier},
      {"islower", str_islower},
      {"isnumeric", str_isnumeric},
      {"isprintable", str_isprintable},
      {"isspace", str_isspace},
      {"istitle", str_istitle},
      {"isupper", str_isupper},
      {"join", str_join},
      {"ljust", str_ljust},
      {"lower", str_lower},
      {"lstrip", str_lstrip},
      {"partition", str_partition},
      {"removeprefix", str_removeprefix},
      {"removesuffix", str_removesuffix},
      {"replace", str_replace},
      {"rfind", str_rfind},
      {"rjust", str_rjust},
      {"rpartition", str_rpartition},
      {"rsplit", str_rsplit},
      {"rstrip", str_rstrip},
      {"split", str_split},
      {"splitlines", str_splitlines},
      {"startswith", str_startswith},
      {"strip", str_strip},
      {"swapcase", str_swapcase},
      {"title", str_title},
      {"upper", str_upper},
      {"zfill", str_zfill},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
