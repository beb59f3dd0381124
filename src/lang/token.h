#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spinwatch::lang {

enum class TokenType {
  name,      // identifiers and keywords
  integer,   // magnitude in `integer` (a literal has no sign)
  floating,  // value in `floating`
  string,    // decoded text in `text` (UTF-8)
  bytes,     // decoded bytes in `text`
  op,        // operators and punctuation, in `text`
  newline,   // end of a logical line
  indent,    // the next line lies one block deeper
  dedent,    // a block ends
  output,    // an output line of the template program; `integer` is its index
  end,       // end of input
};

struct Token {
  TokenType type = TokenType::end;
  std::string text;
  std::uint64_t integer = 0;
  double floating = 0;
  int line = 1;
};

using Tokens = std::vector<Token>;

}  // namespace spinwatch::lang
