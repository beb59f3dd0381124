#include "template/string_literal.h"

namespace spinwatch::template_ {
namespace {

bool is_prefix_letter(char c) {
  switch (c) {
    case 'u':
    case 'U':
    case 'r':
    case 'R':
    case 'b':
    case 'B':
      return true;
    default:
      return false;
  }
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Does `text` hold `count` quotes `q` from `pos` on?
bool quotes_at(std::string_view text, std::size_t pos, char q, std::size_t count) {
  if (pos + count > text.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[pos + i] != q) return false;
  }
  return true;
}

// Quoted form: `open` is the opening quote. Returns the end or nothing.
std::optional<std::size_t> match_quoted(std::string_view text, std::size_t open, char q) {
  std::size_t i = open + 1;
  std::size_t units = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == q) {
      if (units == 0) return std::nullopt;
      return i + 1;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\n') return std::nullopt;
      i += 2;
    } else {
      i += 1;
    }
    ++units;
  }
  return std::nullopt;
}

// Tripled form: `open` is the first of the three opening quotes. Appends every
// end in increasing order; stops after the first one unless `all`.
void tripled_ends(std::string_view text, std::size_t open, char q, bool all,
                  std::vector<std::size_t>& out) {
  std::size_t i = open + 3;
  std::size_t units = 0;
  while (i < text.size()) {
    // The content units are fixed by the text, so a literal can end after
    // any unit that three quotes follow.
    if (units > 0 && quotes_at(text, i, q, 3)) {
      out.push_back(i + 3);
      if (!all) return;
    }
    if (text[i] == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\n') return;
      i += 2;
    } else {
      i += 1;
    }
    ++units;
  }
}

enum class Form { none, single_end, tripled };

// Applies the forms in order at `pos`; for the first three, `end` is set.
Form match_form(std::string_view text, std::size_t pos, std::size_t& quote_pos, std::size_t& end) {
  std::size_t i = pos;
  while (i < text.size() && is_prefix_letter(text[i])) ++i;
  if (i >= text.size() || !is_quote(text[i])) return Form::none;
  char q = text[i];
  quote_pos = i;
  if (quotes_at(text, i, q, 2) && !quotes_at(text, i + 2, q, 1)) {
    end = i + 2;
    return Form::single_end;
  }
  if (quotes_at(text, i, q, 6)) {
    end = i + 6;
    return Form::single_end;
  }
  if (auto quoted = match_quoted(text, i, q)) {
    end = *quoted;
    return Form::single_end;
  }
  if (quotes_at(text, i, q, 3)) return Form::tripled;
  return Form::none;
}

}  // namespace

std::optional<std::size_t> match_string_literal(std::string_view text, std::size_t pos) {
  std::size_t quote_pos = 0;
  std::size_t end = 0;
  switch (match_form(text, pos, quote_pos, end)) {
    case Form::single_end:
      return end;
    case Form::tripled: {
      std::vector<std::size_t> ends;
      tripled_ends(text, quote_pos, text[quote_pos], false, ends);
      if (ends.empty()) return std::nullopt;
      return ends.front();
    }
    case Form::none:
      break;
  }
  return std::nullopt;
}

std::vector<std::size_t> string_literal_ends(std::string_view text, std::size_t pos) {
  std::vector<std::size_t> ends;
  std::size_t quote_pos = 0;
  std::size_t end = 0;
  switch (match_form(text, pos, quote_pos, end)) {
    case Form::single_end:
      ends.push_back(end);
      break;
    case Form::tripled:
      tripled_ends(text, quote_pos, text[quote_pos], true, ends);
      break;
    case Form::none:
      break;
  }
  return ends;
}

}  // namespace spinwatch::template_
