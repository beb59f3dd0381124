/*
 * Splits a str.format string into literal text and raw replacement fields, then splits a field's
 * name into its first part and its accessors. The caller repeats FieldReader::next until it
 * returns false, passes each field's name to parse_field_name, and uses AutoNumbering to settle
 * the argument index. The reader holds a view of the format and a position that moves forward
 * only, so the format text has to outlive it. Malformed input raises ValueError at the point where
 * it is met.
 */
#include "lang/lib/format_fields.h"

#include <limits>

#include "lang/error.h"
#include "lang/heap.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// A run of ASCII digits as a number; nothing for anything else.
std::optional<std::int64_t> as_index(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // Tests before multiplying, so the signed value cannot overflow: with 922337203685477580 read
    // so far, a next digit 7 still fits and an 8 raises.
    if (value > (std::numeric_limits<std::int64_t>::max() - (ch - '0')) / 10)
      raise(ErrorKind::value_error, "Too many decimal digits in format string");
    value = value * 10 + (ch - '0');
  }
  return value;
}

}  // namespace

// An escaped brace ends a piece without a field, so a true result does not imply that `field` is
// set. "a{{b{0}" gives "a{" with no field, then "b" with field "0", then false.
bool FieldReader::next(std::string& literal, std::optional<RawField>& field) {
  literal.clear();
  field.reset();
  if (pos_ >= format_.size()) return false;
  std::size_t start = pos_;
  char brace = 0;
  while (pos_ < format_.size()) {
    char ch = format_[pos_++];
    if (ch == '{' || ch == '}') {
      brace = ch;
      break;
    }
  }
  bool at_end = pos_ >= format_.size();
  // at_end is tested first, which keeps the lookahead in bounds; once both errors and the
  // brace-free case are ruled out, format_[pos_] below is valid too.
  if (brace == '}' && (at_end || format_[pos_] != '}'))
    raise(ErrorKind::value_error, "Single '}' encountered in format string");
  if (brace == '{' && at_end)
    raise(ErrorKind::value_error, "Single '{' encountered in format string");
  if (brace == 0) {
    literal = std::string(format_.substr(start));
    return true;
  }
  if (format_[pos_] == brace) {  // "{{" or "}}"
    literal = std::string(format_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }
  literal = std::string(format_.substr(start, pos_ - 1 - start));
  field = read_field();
  return true;
}

// The field after its "{": the name runs to '!', ':' or '}' ('[...]' hides
// them); after '!' comes one conversion character, then ':' or '}'; the format
// spec runs to the '}' that balances the field's braces.
RawField FieldReader::read_field() {
  RawField field;
  std::size_t name_start = pos_;
  char c = 0;
  while (pos_ < format_.size()) {
    c = format_[pos_++];
    if (c == '{') raise(ErrorKind::value_error, "unexpected '{' in field name");
    // Stops on the ']' without consuming it, so the loop reads it next as an ordinary character.
    // With no ']' at all, c stays '[' and the missing '}' is reported below.
    if (c == '[') {
      while (pos_ < format_.size() && format_[pos_] != ']') ++pos_;
      continue;
    }
    if (c == '}' || c == ':' || c == '!') break;
  }
  if (c != '!' && c != ':') {
    if (c != '}') raise(ErrorKind::value_error, "expected '}' before end of string");
    field.name = std::string(format_.substr(name_start, pos_ - 1 - name_start));
    return field;
  }
  field.name = std::string(format_.substr(name_start, pos_ - 1 - name_start));
  if (c == '!') {
    if (pos_ >= format_.size())
      raise(ErrorKind::value_error, "end of string while looking for conversion specifier");
    field.conversion = text::next_code_point(format_, pos_);
    // A format that ends right after the conversion, such as "{0!r", skips this block and the loop
    // below, and so raises the unmatched '{' error.
    if (pos_ < format_.size()) {
      char after = format_[pos_++];
      if (after == '}') return field;
      if (after != ':') raise(ErrorKind::value_error, "expected ':' after conversion specifier");
    }
  }
  std::size_t spec_start = pos_;
  // Starts at 1 for the field's own brace, so "{0:{1}}" yields the spec "{1}" and ends at the
  // second '}'.
  int depth = 1;
  while (pos_ < format_.size()) {
    char ch = format_[pos_++];
    if (ch == '{') {
      field.spec_has_fields = true;
      ++depth;
    } else if (ch == '}' && --depth == 0) {
      field.spec = std::string(format_.substr(spec_start, pos_ - 1 - spec_start));
      return field;
    }
  }
  raise(ErrorKind::value_error, "unmatched '{' in format spec");
}

FieldName parse_field_name(std::string_view name) {
  FieldName out;
  std::size_t pos = name.find_first_of(".[");
  if (pos == std::string_view::npos) pos = name.size();
  out.first = std::string(name.substr(0, pos));
  out.index = as_index(out.first);
  while (pos < name.size()) {
    FieldAccessor accessor;
    char ch = name[pos++];
    if (ch == '.') {
      accessor.attribute = true;
      std::size_t end = name.find_first_of(".[", pos);
      if (end == std::string_view::npos) end = name.size();
      accessor.key = std::string(name.substr(pos, end - pos));
      pos = end;
    } else if (ch == '[') {
      std::size_t end = name.find(']', pos);
      if (end == std::string_view::npos)
        raise(ErrorKind::value_error, "Missing ']' in format string");
      accessor.key = std::string(name.substr(pos, end - pos));
      accessor.index = as_index(accessor.key);
      pos = end + 1;
    } else {
      // Reachable only after a ']', as in "0[1]x", because the first part and attribute names run
      // up to a '.', a '[' or the end.
      raise(ErrorKind::value_error, "Only '.' or '[' may follow ']' in format field specifier");
    }
    if (accessor.key.empty()) raise(ErrorKind::value_error, "Empty attribute in format string");
    out.accessors.push_back(std::move(accessor));
  }
  return out;
}

std::int64_t AutoNumbering::automatic() {
  if (state_ == State::manual)
    raise(ErrorKind::value_error,
          "cannot switch from manual field specification to automatic field numbering");
  state_ = State::automatic;
  // Only unnamed fields advance the counter; the first call of either method fixes the mode for
  // the whole format.
  return next_++;
}

void AutoNumbering::manual() {
  if (state_ == State::automatic)
    raise(ErrorKind::value_error,
          "cannot switch from automatic field numbering to manual field specification");
  state_ = State::manual;
}

}  // namespace spinwatch::lang::lib
