#pragma once

#include <string>
#include <string_view>

namespace spinwatch::template_ {

// The scanning rules of a token set: the five tokens and the block keywords.
// Built once per process and shared by every template (default_syntax()).
struct Syntax {
  std::string block_start;   // <%
  std::string block_close;   // %>
  std::string line_start;    // %
  std::string inline_start;  // {{
  std::string inline_end;    // }}

  enum class Keyword { none, opener, continuer, closer };
  // The class of `word` (a whole word, nothing around it).
  Keyword keyword(std::string_view word) const;

  // Builds the rules from a token set written as five tokens separated by
  // single blanks: block start, block close, line start, inline start, inline end.
  static Syntax from_token_set(std::string_view tokens);
};

// The rules of the token set "<% %> % {{ }}", the only one the system uses.
const Syntax& default_syntax();

}  // namespace spinwatch::template_
