#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spinwatch::lang {

// What a token is. Keywords and operators are types of their own, so that the
// parser compares types and never text; `spelling` gives their text back for
// messages.
enum class TokenType : std::uint8_t {
  name,      // an identifier, in `text`
  integer,   // magnitude in `integer` (a literal has no sign)
  floating,  // value in `floating`, source text in `text`
  string,    // decoded text in `text` (UTF-8)
  bytes,     // decoded bytes in `text`
  newline,   // end of a logical line
  indent,    // the next line lies one block deeper
  dedent,    // a block ends
  output,    // an output line of the template program; `integer` is its index
  end,       // end of input

  // Keywords (all of Python's, including those templates refuse), kw_false..kw_yield.
  kw_false,
  kw_none,
  kw_true,
  kw_and,
  kw_as,
  kw_assert,
  kw_async,
  kw_await,
  kw_break,
  kw_class,
  kw_continue,
  kw_def,
  kw_del,
  kw_elif,
  kw_else,
  kw_except,
  kw_finally,
  kw_for,
  kw_from,
  kw_global,
  kw_if,
  kw_import,
  kw_in,
  kw_is,
  kw_lambda,
  kw_nonlocal,
  kw_not,
  kw_or,
  kw_pass,
  kw_raise,
  kw_return,
  kw_try,
  kw_while,
  kw_with,
  kw_yield,

  // Operators and punctuation.
  plus,                // +
  minus,               // -
  star,                // *
  slash,               // /
  double_slash,        // //
  percent,             // %
  double_star,         // **
  amper,               // &
  vbar,                // |
  circumflex,          // ^
  tilde,               // ~
  left_shift,          // <<
  right_shift,         // >>
  less,                // <
  greater,             // >
  less_equal,          // <=
  greater_equal,       // >=
  eq_equal,            // ==
  not_equal,           // !=
  lpar,                // (
  rpar,                // )
  lsqb,                // [
  rsqb,                // ]
  lbrace,              // {
  rbrace,              // }
  comma,               // ,
  colon,               // :
  dot,                 // .
  semi,                // ;
  equal,               // =
  plus_equal,          // +=
  minus_equal,         // -=
  star_equal,          // *=
  slash_equal,         // /=
  double_slash_equal,  // //=
  percent_equal,       // %=
  double_star_equal,   // **=
  amper_equal,         // &=
  vbar_equal,          // |=
  circumflex_equal,    // ^=
  left_shift_equal,    // <<=
  right_shift_equal,   // >>=
};

struct Token {
  TokenType type = TokenType::end;
  std::string text;
  std::uint64_t integer = 0;
  double floating = 0;
  int line = 1;
};

using Tokens = std::vector<Token>;

constexpr bool is_keyword(TokenType t) {
  return t >= TokenType::kw_false && t <= TokenType::kw_yield;
}

// The keyword spelled `word`, or TokenType::name when `word` is none.
TokenType keyword(std::string_view word);

// The operator that `rest` begins with, longest first (`**=` before `**`),
// with its length in `length`; TokenType::end (length 0) when none does.
TokenType match_operator(std::string_view rest, std::size_t& length);

// The text of a keyword or operator; empty for the other types.
std::string_view spelling(TokenType type);

}  // namespace spinwatch::lang
