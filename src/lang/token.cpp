/*
 * Maps between the text of keywords and operators and their TokenType, using two constant tables
 * scanned from the front. keyword() compares whole words and match_operator() compares prefixes,
 * while spelling() reads the same tables the other way, from type to text. An entry added to a
 * table therefore serves both directions at once.
 */
#include "lang/token.h"

#include <array>
#include <utility>

namespace spinwatch::lang {
namespace {

using Spelling = std::pair<std::string_view, TokenType>;

// Order is free here, since whole words are compared and no spelling occurs twice. The length is
// part of the type: surplus entries fail to compile, but missing ones would leave empty spellings
// paired with the zero TokenType, `name`.
constexpr std::array<Spelling, 35> kKeywords{{
    {"False", TokenType::kw_false},
    {"None", TokenType::kw_none},
    {"True", TokenType::kw_true},
    {"and", TokenType::kw_and},
    {"as", TokenType::kw_as},
    {"assert", TokenType::kw_assert},
    {"async", TokenType::kw_async},
    {"await", TokenType::kw_await},
    {"break", TokenType::kw_break},
    {"class", TokenType::kw_class},
    {"continue", TokenType::kw_continue},
    {"def", TokenType::kw_def},
    {"del", TokenType::kw_del},
    {"elif", TokenType::kw_elif},
    {"else", TokenType::kw_else},
    {"except", TokenType::kw_except},
    {"finally", TokenType::kw_finally},
    {"for", TokenType::kw_for},
    {"from", TokenType::kw_from},
    {"global", TokenType::kw_global},
    {"if", TokenType::kw_if},
    {"import", TokenType::kw_import},
    {"in", TokenType::kw_in},
    {"is", TokenType::kw_is},
    {"lambda", TokenType::kw_lambda},
    {"nonlocal", TokenType::kw_nonlocal},
    {"not", TokenType::kw_not},
    {"or", TokenType::kw_or},
    {"pass", TokenType::kw_pass},
    {"raise", TokenType::kw_raise},
    {"return", TokenType::kw_return},
    {"try", TokenType::kw_try},
    {"while", TokenType::kw_while},
    {"with", TokenType::kw_with},
    {"yield", TokenType::kw_yield},
}};

// Longest first, so that the first match is the longest.
constexpr std::array<Spelling, 42> kOperators{{
    {"**=", TokenType::double_star_equal},
    {"//=", TokenType::double_slash_equal},
    {">>=", TokenType::right_shift_equal},
    {"<<=", TokenType::left_shift_equal},
    {"**", TokenType::double_star},
    {"//", TokenType::double_slash},
    {"<<", TokenType::left_shift},
    {">>", TokenType::right_shift},
    {"<=", TokenType::less_equal},
    {">=", TokenType::greater_equal},
    {"==", TokenType::eq_equal},
    {"!=", TokenType::not_equal},
    {"+=", TokenType::plus_equal},
    {"-=", TokenType::minus_equal},
    {"*=", TokenType::star_equal},
    {"/=", TokenType::slash_equal},
    {"%=", TokenType::percent_equal},
    {"&=", TokenType::amper_equal},
    {"|=", TokenType::vbar_equal},
    {"^=", TokenType::circumflex_equal},
    {"+", TokenType::plus},
    {"-", TokenType::minus},
    {"*", TokenType::star},
    {"/", TokenType::slash},
    {"%", TokenType::percent},
    {"&", TokenType::amper},
    {"|", TokenType::vbar},
    {"^", TokenType::circumflex},
    {"~", TokenType::tilde},
    {"<", TokenType::less},
    {">", TokenType::greater},
    {"(", TokenType::lpar},
    {")", TokenType::rpar},
    {"[", TokenType::lsqb},
    {"]", TokenType::rsqb},
    {"{", TokenType::lbrace},
    {"}", TokenType::rbrace},
    {",", TokenType::comma},
    {":", TokenType::colon},
    {".", TokenType::dot},
    {";", TokenType::semi},
    {"=", TokenType::equal},
}};

}  // namespace

// Equality covers the whole word and its case: `in` gives kw_in, while `int` and `true` fall
// through to name.
TokenType keyword(std::string_view word) {
  for (const auto& [text, type] : kKeywords)
    if (text == word) return type;
  return TokenType::name;
}

// Tries each operator as a prefix of `rest`. For `**2` the entry `**=` fails against `**2`, then
// `**` matches and length becomes 2; with `*` listed earlier, the result would be a single star.
TokenType match_operator(std::string_view rest, std::size_t& length) {
  for (const auto& [text, type] : kOperators) {
    // substr clamps at the end of `rest`, so a short or empty remainder simply compares unequal.
    if (rest.substr(0, text.size()) == text) {
      length = text.size();
      return type;
    }
  }
  length = 0;
  return TokenType::end;
}

// The returned view points into a string literal, so it stays valid for the whole run.
std::string_view spelling(TokenType type) {
  for (const auto& [text, t] : kKeywords)
    if (t == type) return text;
  for (const auto& [text, t] : kOperators)
    if (t == type) return text;
  return {};
}

}  // namespace spinwatch::lang
