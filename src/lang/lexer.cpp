/*
 * Turns source text into tokens in one pass from left to right, appending them to the caller's
 * list. The main loop skips blanks and comments, then picks a scanner by the character at the
 * current position. The scanner moves the position past what it has read and stores its token
 * through one function that also charges the preparation budget. Two line numbers are kept: the
 * one where the current token began, which goes into the token, and the running one, which most
 * errors report. The first error throws, and tokens added before it stay in the list.
 */
#include "lang/lexer.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "lang/error.h"
#include "lang/preparation.h"
#include "lang/utf8_decoding.h"
#include "text/character_names.h"
#include "text/unicode.h"

namespace spinwatch::lang {
namespace {

// Operators Python has and templates do not; each wins over the operator it
// begins with (`->` over `-`), but not over a longer one (`!=` over `!`).
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRefusedOperators{{
    {"!", "invalid syntax: '!' may only stand at the start of an inline expression"},
    {":=", "':=' is not supported in templates"},
    {"@", "'@' is not supported in templates"},
    {"...", "'...' is not supported in templates"},
    {"->", "annotations are not supported in templates"},
}};

// Holds a view of the source and a reference to the output, so both must outlive it. It is good
// for one run, as the position is never reset.
class Lexer {
 public:
  Lexer(std::string_view src, int line, Tokens& out) : src_(src), line_(line), out_(out) {}

  // Each branch must consume at least one character or throw, or the loop would not end. Numbers
  // are tested before operators so that ".5" is read as a float, while a dot with no digit after
  // it goes to op().
  void run() {
    while (true) {
      skip_space();
      if (pos_ >= src_.size()) return;
      char c = src_[pos_];
      auto uc = static_cast<unsigned char>(c);
      if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (c == '\\') {
        // Both outcomes are errors. Looking past the blanks only decides which message fits: a
        // backslash at the end of its line, or one with something after it.
        std::size_t p = pos_ + 1;
        while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) ++p;
        if (p >= src_.size() || src_[p] == '\n')
          fail(
              "a backslash cannot continue a code line here; to go on over several lines, "
              "put the expression in brackets ( ) and end the line with the bracket open");
        fail("unexpected character after line continuation character");
      } else if (std::isdigit(uc) || (c == '.' && pos_ + 1 < src_.size() &&
                                      std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        number();
      } else if (c == '\'' || c == '"') {
        string(pos_, "");
      } else if (is_name_start()) {
        name_or_prefixed_string();
      } else {
        op();
      }
    }
  }

 private:
  // Uses the running line, so an error inside a multi-line string names the line the scan had
  // reached, not the one where the literal opened.
  [[noreturn]] void fail(const std::string& message) {
    throw Error(ErrorKind::syntax_error, message, line_);
  }

  // Line feeds count as plain blanks and make no token, but line_ must follow them for later
  // tokens and errors to carry the right line.
  void skip_space() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        ++line_;
      } else {
        break;
      }
    }
  }

  // Decodes the character at pos_ without moving, and sets next to the index just after it. Four
  // bytes are enough, as that is the longest UTF-8 sequence.
  std::uint32_t peek_cp(std::size_t& next) const {
    std::string s(src_.substr(pos_, 4));
    std::size_t p = 0;
    std::uint32_t cp = next_code_point(s, p);
    next = pos_ + p;
    return cp;
  }

  // ASCII is settled without decoding, and other characters follow the Unicode XID_Start property.
  // The caller must have checked that pos_ is inside the source.
  bool is_name_start() const {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c < 0x80) return std::isalpha(c) || c == '_';
    std::size_t next;
    return text::is_xid_start(peek_cp(next));
  }

  bool is_name_continue() const {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c < 0x80) return std::isalnum(c) || c == '_';
    std::size_t next;
    return text::is_xid_continue(peek_cp(next));
  }

  // Steps over a whole character, so that pos_ never lands in the middle of a multi-byte sequence.
  void advance_cp() {
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (c < 0x80) {
      ++pos_;
      return;
    }
    std::size_t next;
    peek_cp(next);
    pos_ = next;
  }

  // Tokens count toward the preparation budget as they are made: one
  // statement may be a whole template's worth of them.
  void add(Token&& t) {
    // The cost is worked out before the move below, while t still owns its text.
    charge_preparation(VECTOR_SLOT<Token> + heap_bytes(t.text));
    out_.push_back(std::move(t));
  }

  // The line comes from token_line_, so the calling scanner must have set it first.
  void push(TokenType type, std::string text) {
    Token t;
    t.type = type;
    t.text = std::move(text);
    t.line = token_line_;
    add(std::move(t));
  }

  // The word is read first and judged by what follows. Only a known prefix of one or two letters
  // that touches a quote belongs to the string: rb"a" is one bytes literal, while x"a" gives a
  // name and then a separate string.
  void name_or_prefixed_string() {
    token_line_ = line_;
    std::size_t start = pos_;
    while (pos_ < src_.size() && is_name_continue()) advance_cp();
    std::string word(src_.substr(start, pos_ - start));
    if (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '"') && word.size() <= 2) {
      std::string lower;
      // Lower case makes R"..." and r"..." the same, and string() looks for lower-case letters in
      // the prefix.
      for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "f" || lower == "fr" || lower == "rf") fail("f-strings are not supported");
      if (lower == "r" || lower == "u" || lower == "b" || lower == "br" || lower == "rb") {
        string(pos_, lower);
        return;
      }
    }
    TokenType type = keyword(word);
    // A keyword is fully told by its type, so only a plain name carries its text.
    push(type, type == TokenType::name ? std::move(word) : std::string());
  }

  void op() {
    token_line_ = line_;
    std::string_view rest = src_.substr(pos_);
    std::size_t length;
    // length stays the yardstick for the refusals below: for "->" the match is "-" with length 1,
    // and the refused text of length 2 beats it. For "!=" the match has length 2, so the refused
    // "!" does not apply.
    TokenType type = match_operator(rest, length);
    for (const auto& [text, refusal] : kRefusedOperators)
      if (text.size() > length && rest.substr(0, text.size()) == text) fail(std::string(refusal));
    if (length > 0) {
      pos_ += length;
      push(type, {});
      return;
    }
    // Nothing matched, so the whole character is decoded for the message. A euro sign is reported
    // as U+20AC, not as its first byte.
    std::size_t next;
    std::uint32_t cp = peek_cp(next);
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    std::string ch;
    append_utf8(ch, cp);
    fail("invalid character '" + ch + "' (" + buf + ")");
  }

  // Integers in every Python form (decimal, 0x, 0o, 0b, with `_` between
  // digits) and floats; magnitudes over 64 bits are refused here.
  void number() {
    token_line_ = line_;
    std::size_t start = pos_;
    // Collects digits and drops the underscores between them. need_digit is set at the start and
    // after an underscore, so "1_000" gives "1000", "1__0" fails at the second underscore and "1_"
    // fails after the loop. With no digit at all the result is empty, and the caller decides
    // whether that is an error.
    auto digit_run = [&](auto is_digit, const char* kind) {
      std::string digits;
      bool need_digit = true;
      while (pos_ < src_.size()) {
        char c = src_[pos_];
        if (c == '_') {
          if (need_digit) fail(std::string("invalid ") + kind + " literal");
          need_digit = true;
          ++pos_;
        } else if (is_digit(c)) {
          digits += c;
          need_digit = false;
          ++pos_;
        } else {
          break;
        }
      }
      if (need_digit && !digits.empty()) fail(std::string("invalid ") + kind + " literal");
      return digits;
    };
    auto is_dec = [](char c) { return c >= '0' && c <= '9'; };
    if (src_[pos_] == '0' && pos_ + 1 < src_.size() &&
        std::string_view("xXoObB").find(src_[pos_ + 1]) != std::string_view::npos) {
      char base_char = static_cast<char>(std::tolower(static_cast<unsigned char>(src_[pos_ + 1])));
      pos_ += 2;
      // One underscore may follow the prefix, as in 0x_ff. It is skipped here because digit_run()
      // refuses a leading one.
      if (pos_ < src_.size() && src_[pos_] == '_') ++pos_;
      int base = base_char == 'x' ? 16 : base_char == 'o' ? 8 : 2;
      const char* kind = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
      std::string digits = digit_run(
          [base](char c) {
            if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            return c >= '0' && c < static_cast<char>('0' + base);
          },
          kind);
      // digit_run() stops at the first character outside the base, so a letter or digit left here
      // belongs to a malformed literal: "0b12" stops at the 2 and names it in the error.
      if (pos_ < src_.size() && std::isalnum(static_cast<unsigned char>(src_[pos_]))) {
        if (std::isdigit(static_cast<unsigned char>(src_[pos_])))
          fail(std::string("invalid digit '") + src_[pos_] + "' in " + kind + " literal");
        fail(std::string("invalid ") + kind + " literal");
      }
      if (digits.empty()) fail(std::string("invalid ") + kind + " literal");
      push_integer(digits, base);
      return;
    }
    // Empty for a literal such as ".5", where the dot and the fraction are added below.
    std::string text = digit_run(is_dec, "decimal");
    bool is_float = false;
    if (pos_ < src_.size() && src_[pos_] == '.') {
      is_float = true;
      text += '.';
      ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '_') fail("invalid decimal literal");
      text += digit_run(is_dec, "decimal");
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      std::size_t save = pos_;
      ++pos_;
      std::string exp = "e";
      if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) exp += src_[pos_++];
      std::string digits = digit_run(is_dec, "decimal");
      if (digits.empty()) {
        pos_ = save;
        fail("invalid decimal literal");
      }
      // The text is rebuilt in a form strtod() can read, without underscores and with a small e:
      // "1_0E+2_0" becomes "10e+20".
      text += exp + digits;
      is_float = true;
    }
    // Tested before the general check below, which would refuse the j too but with a less helpful
    // message.
    if (pos_ < src_.size() && (src_[pos_] == 'j' || src_[pos_] == 'J'))
      fail("complex numbers are not supported in templates");
    if (pos_ < src_.size() &&
        (is_name_start() || std::isdigit(static_cast<unsigned char>(src_[pos_]))))
      fail("invalid decimal literal");
    if (is_float) {
      Token t;
      t.type = TokenType::floating;
      // A value beyond the range of a double, such as 1e999, becomes infinity and is not refused.
      t.floating = std::strtod(text.c_str(), nullptr);
      t.line = token_line_;
      // The source spelling is kept next to the value, underscores included.
      t.text = std::string(src_.substr(start, pos_ - start));
      add(std::move(t));
      return;
    }
    // Zeros alone, as in "0" or "000", are accepted, while "007" is refused. Floats have already
    // returned, so "007.5" is allowed.
    if (text.size() > 1 && text[0] == '0' && text.find_first_not_of('0') != std::string::npos)
      fail(
          "leading zeros in decimal integer literals are not permitted; use an 0o prefix for "
          "octal integers");
    push_integer(text, 10);
  }

  // Expects digits valid for the base, with underscores removed. "ff" in base 16 gives 15, then 15
  // * 16 + 15 = 255. The largest value accepted is 2^64 - 1; a sign is not part of the literal, so
  // values above the signed 64-bit range can reach the token.
  void push_integer(const std::string& digits, int base) {
    std::uint64_t v = 0;
    for (char c : digits) {
      int d = std::isdigit(static_cast<unsigned char>(c))
                  ? c - '0'
                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      // Both steps are checked because either can overflow: for 18446744073709551616 the
      // multiplication still fits and adding the final 6 does not.
      if (__builtin_mul_overflow(v, static_cast<std::uint64_t>(base), &v) ||
          __builtin_add_overflow(v, static_cast<std::uint64_t>(d), &v))
        throw Error(ErrorKind::overflow_error, "integer literal too large for 64 bits",
                    token_line_);
    }
    Token t;
    t.type = TokenType::integer;
    t.integer = v;
    t.line = token_line_;
    add(std::move(t));
  }

  // A string or bytes literal starting at the quote at `q`.
  void string(std::size_t q, const std::string& prefix) {
    // Taken before the content is read, so a triple-quoted string carries the line of its opening
    // quote.
    token_line_ = line_;
    bool raw = prefix.find('r') != std::string::npos;
    bool bytes = prefix.find('b') != std::string::npos;
    char quote = src_[q];
    // Near the end of the source substr() returns fewer than three characters and the comparison
    // is simply false. Two quotes with nothing more after them are therefore an empty
    // single-quoted string.
    bool triple = src_.substr(q, 3) == std::string(3, quote);
    pos_ = q + (triple ? 3 : 1);
    content_start_ = pos_;
    std::string value;
    while (true) {
      if (pos_ >= src_.size()) {
        fail(triple
                 ? "unterminated triple-quoted string literal (detected at line " +
                       std::to_string(line_) + ")"
                 : "unterminated string literal (detected at line " + std::to_string(line_) + ")");
      }
      char c = src_[pos_];
      if (c == quote) {
        if (!triple) {
          ++pos_;
          break;
        }
        // Inside a triple-quoted string, one or two quotes are content and only three in a row
        // close it.
        if (src_.substr(pos_, 3) == std::string(3, quote)) {
          pos_ += 3;
          break;
        }
        value += c;
        ++pos_;
        continue;
      }
      if (c == '\n') {
        if (!triple)
          fail("unterminated string literal (detected at line " + std::to_string(line_) + ")");
        ++line_;
        value += c;
        ++pos_;
        continue;
      }
      if (c == '\\') {
        if (pos_ + 1 >= src_.size()) {
          ++pos_;
          continue;  // reported as unterminated above
        }
        // A raw string keeps the backslash and the character after it, but they are taken as a
        // pair so that an escaped quote does not close the literal: r'\'' has the two characters
        // \' as its value.
        if (raw) {
          value += c;
          value += src_[pos_ + 1];
          if (src_[pos_ + 1] == '\n') ++line_;
          pos_ += 2;
          continue;
        }
        escape(value, bytes);
        continue;
      }
      auto uc = static_cast<unsigned char>(c);
      // Other byte values have to be written as escapes, such as \xff.
      if (bytes && uc >= 0x80) fail("bytes can only contain ASCII literal characters");
      value += c;
      ++pos_;
    }
    Token t;
    t.type = bytes ? TokenType::bytes : TokenType::string;
    t.text = std::move(value);
    t.line = token_line_;
    add(std::move(t));
  }

  [[noreturn]] void escape_error(std::size_t start, const std::string& what) {
    // Positions count from the start of the literal's content, as Python's do.
    std::size_t end = pos_ > start ? pos_ - 1 : start;
    fail("(unicode error) 'unicodeescape' codec can't decode bytes in position " +
         std::to_string(start - content_start_) + "-" + std::to_string(end - content_start_) +
         ": " + what);
  }

  // In a bytes literal only the low eight bits are kept: the octal escape \777 is 511 and is
  // stored as 255. In a string, surrogates are refused because UTF-8 cannot encode them.
  void put_code_point(std::string& value, std::uint32_t cp, bool bytes, std::size_t start) {
    if (bytes) {
      value += static_cast<char>(cp & 0xFF);
      return;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      fail("lone surrogate code points are not supported in templates");
    }
    if (cp > 0x10FFFF) escape_error(start, "illegal Unicode character");
    append_utf8(value, cp);
  }

  // One escape sequence after a backslash at pos_.
  void escape(std::string& value, bool bytes) {
    // Stays on the backslash, as the error messages report the escape from there. string() has
    // made sure that a character follows it.
    std::size_t start = pos_;
    char e = src_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '\n':
        ++line_;
        return;  // backslash-newline joins inside a string
      case '\\':
        value += '\\';
        return;
      case '\'':
        value += '\'';
        return;
      case '"':
        value += '"';
        return;
      case 'a':
        value += '\a';
        return;
      case 'b':
        value += '\b';
        return;
      case 'f':
        value += '\f';
        return;
      case 'n':
        value += '\n';
        return;
      case 'r':
        value += '\r';
        return;
      case 't':
        value += '\t';
        return;
      case 'v':
        value += '\v';
        return;
      default:
        break;
    }
    // An octal escape takes one to three digits and stops at the first other character: "\1012"
    // gives 1 * 64 + 0 * 8 + 1 = 65, the letter A, and the 2 is left as plain text.
    if (e >= '0' && e <= '7') {
      std::uint32_t cp = static_cast<std::uint32_t>(e - '0');
      for (int i = 0; i < 2 && pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '7'; ++i)
        cp = cp * 8 + static_cast<std::uint32_t>(src_[pos_++] - '0');
      put_code_point(value, cp, bytes, start);
      return;
    }
    // Reads exactly n digits, unlike the octal form, and fails if one is missing. Two digits "41"
    // give 4 * 16 + 1 = 65.
    auto hex_digits = [&](int n, const char* what) {
      std::uint32_t cp = 0;
      for (int i = 0; i < n; ++i) {
        if (pos_ >= src_.size() || !std::isxdigit(static_cast<unsigned char>(src_[pos_]))) {
          if (bytes)
            fail("(value error) invalid \\x escape at position " +
                 std::to_string(start - content_start_));
          escape_error(start, what);
        }
        char h = src_[pos_++];
        cp = cp * 16 + static_cast<std::uint32_t>(
                           std::isdigit(static_cast<unsigned char>(h))
                               ? h - '0'
                               : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
      }
      return cp;
    };
    if (e == 'x') {
      put_code_point(value, hex_digits(2, "truncated \\xXX escape"), bytes, start);
      return;
    }
    if (!bytes && e == 'u') {
      put_code_point(value, hex_digits(4, "truncated \\uXXXX escape"), bytes, start);
      return;
    }
    if (!bytes && e == 'U') {
      put_code_point(value, hex_digits(8, "truncated \\UXXXXXXXX escape"), bytes, start);
      return;
    }
    if (!bytes && e == 'N') {
      if (pos_ >= src_.size() || src_[pos_] != '{')
        escape_error(start, "malformed \\N character escape");
      std::size_t close = src_.find('}', pos_);
      if (close == std::string_view::npos) escape_error(start, "malformed \\N character escape");
      std::string name(src_.substr(pos_ + 1, close - pos_ - 1));
      // Moved past the brace before the lookup, so that an unknown name is reported with the range
      // of the whole escape.
      pos_ = close + 1;
      auto cp = text::lookup_character_name(name);
      if (!cp) escape_error(start, "unknown Unicode character name");
      put_code_point(value, static_cast<std::uint32_t>(*cp), bytes, start);
      return;
    }
    // Unknown escapes keep their backslash, as in Python.
    value += '\\';
    // Steps back onto the character after the backslash, so that string() reads it like other
    // content. This keeps its checks in force, such as the one for non-ASCII characters in bytes.
    pos_ -= 1;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  int line_;
  int token_line_ = 0;
  // Index of the first character after the opening quotes, from which escape errors count their
  // positions.
  std::size_t content_start_ = 0;
  Tokens& out_;
};

}  // namespace

void tokenize(std::string_view source, int line, Tokens& out) { Lexer(source, line, out).run(); }

}  // namespace spinwatch::lang
