/*
 * Splits a token set into the five delimiters of the template language and classifies words as
 * block keywords. default_syntax() passes the built-in set through from_token_set() and hands out
 * that one object. keyword() searches a fixed table, so its answers don't depend on the tokens a
 * Syntax holds.
 */
#include "template/syntax.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace spinwatch::template_ {
namespace {

constexpr std::string_view TOKEN_SET = "<% %> % {{ }}";

constexpr std::array<std::pair<std::string_view, Syntax::Keyword>, 12> KEYWORDS{{
    {"if", Syntax::Keyword::opener},
    {"for", Syntax::Keyword::opener},
    {"while", Syntax::Keyword::opener},
    {"with", Syntax::Keyword::opener},
    {"try", Syntax::Keyword::opener},
    {"def", Syntax::Keyword::opener},
    {"class", Syntax::Keyword::opener},
    {"elif", Syntax::Keyword::continuer},
    {"else", Syntax::Keyword::continuer},
    {"except", Syntax::Keyword::continuer},
    {"finally", Syntax::Keyword::continuer},
    {"end", Syntax::Keyword::closer},
}};

}  // namespace

Syntax::Keyword Syntax::keyword(std::string_view word) const {
  for (const auto& [name, kind] : KEYWORDS) {
    if (name == word) return kind;
  }
  return Keyword::none;
}

Syntax Syntax::from_token_set(std::string_view tokens) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The `<=` allows one more pass after a trailing blank: "a " gives "a" and then an empty part.
  // An empty input gives one empty part.
  while (start <= tokens.size()) {
    std::size_t blank = tokens.find(' ', start);
    if (blank == std::string_view::npos) blank = tokens.size();
    parts.emplace_back(tokens.substr(start, blank - start));
    start = blank + 1;
  }
  if (parts.size() != 5) {
    throw std::invalid_argument("A token set needs five tokens separated by single blanks, not \"" +
                                std::string(tokens) + "\".");
  }
  // The count alone would let a doubled blank through: "<% %>  {{ }}" also splits into five parts,
  // the third of them empty.
  for (const auto& part : parts) {
    if (part.empty()) {
      throw std::invalid_argument(
          "A token set needs five tokens separated by single blanks, not \"" + std::string(tokens) +
          "\".");
    }
  }
  Syntax syntax;
  syntax.block_start = parts[0];
  syntax.block_close = parts[1];
  syntax.line_start = parts[2];
  syntax.inline_start = parts[3];
  syntax.inline_end = parts[4];
  return syntax;
}

const Syntax& default_syntax() {
  // Built on the first call; the reference stays valid until the program ends.
  static const Syntax syntax = Syntax::from_token_set(TOKEN_SET);
  return syntax;
}

}  // namespace spinwatch::template_
