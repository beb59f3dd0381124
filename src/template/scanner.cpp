/*
 * Turns template source into a flat list of program lines in one forward pass. classify_line()
 * gathers text into a run that becomes one output line, and hands code to read_code(), which
 * returns at the start of a line or at the end of the source. The run is flushed before code is
 * read and once more at the end, so program lines keep the source's order. Position, line number,
 * block depth and bracket depth carry over from line to line, while statement, comment and
 * adjustment start afresh after each code line.
 */
#include "template/scanner.h"

#include <algorithm>
#include <string>

#include "lang/preparation.h"
#include "template/string_literal.h"
#include "template/text_run.h"
#include "text/unicode.h"
#include "text/whitespace.h"

namespace spinwatch::template_ {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  Scanner(std::string_view source, const Syntax& syntax) : src_(source), syntax_(syntax) {}

  lang::TemplateProgram run() {
    while (pos_ < src_.size()) classify_line();
    flush_text_run();
    return std::move(program_);
  }

 private:
  bool starts_with_at(std::size_t pos, std::string_view token) const {
    // The bound is tested first because substr() throws for a position past the end.
    return pos <= src_.size() && src_.substr(pos).starts_with(token);
  }

  std::size_t skip_blanks(std::size_t pos) const {
    while (pos < src_.size() && is_blank(src_[pos])) ++pos;
    return pos;
  }

  // The end of a line: a line feed, a carriage return and a line feed, or the
  // end of the source.
  bool at_line_end(std::size_t pos) const {
    // A carriage return alone does not end a line.
    return pos >= src_.size() || src_[pos] == '\n' || starts_with_at(pos, "\r\n");
  }

  // An `end` without an opener takes the depth below 0. The program line then gets 0, but the
  // running count stays negative.
  int clamp(int depth) const { return std::max(depth, 0); }

  // --- Text ---------------------------------------------------------------

  void classify_line() {
    std::size_t token = skip_blanks(pos_);
    // The block start is tried first, so it wins where both tokens would match.
    if (starts_with_at(token, syntax_.block_start)) {
      flush_text_run();
      read_code(token + syntax_.block_start.size(), true);
      return;
    }
    if (starts_with_at(token, syntax_.line_start)) {
      flush_text_run();
      read_code(token + syntax_.line_start.size(), false);
      return;
    }
    std::size_t feed = src_.find('\n', pos_);
    std::size_t next = feed == std::string_view::npos ? src_.size() : feed + 1;
    // Only the first line of a run sets its number; later text lines join the same run.
    if (run_.empty()) run_line_ = line_;
    bool escaped = token < src_.size() && src_[token] == '\\' &&
                   (starts_with_at(token + 1, syntax_.line_start) ||
                    starts_with_at(token + 1, syntax_.block_start));
    // Only the backslash is left out: with % as the line start, "  \% x" becomes "  % x", its
    // indent kept.
    if (escaped) {
      run_.append(src_.substr(pos_, token - pos_));
      run_.append(src_.substr(token + 1, next - token - 1));
    } else {
      run_.append(src_.substr(pos_, next - pos_));
    }
    if (feed != std::string_view::npos) ++line_;
    pos_ = next;
  }

  void flush_text_run() {
    if (run_.empty()) return;
    auto pieces = text_run_pieces(run_, run_line_, syntax_);
    emptied(run_);
    if (pieces.empty()) return;
    lang::ProgramLine line;
    line.kind = lang::ProgramLine::Kind::output;
    // No adjustment is added, since it is back at 0 whenever a code line has ended.
    line.depth = clamp(block_depth_);
    line.line = pieces.front().line;
    line.pieces = std::move(pieces);
    add(std::move(line));
  }

  // A buffer's room is given back once it was large: a 12 MB statement
  // must not stay around twice while the program is prepared.
  static void emptied(std::string& buffer) {
    if (buffer.capacity() > 4096)
      std::string().swap(buffer);
    else
      buffer.clear();
  }

  // Program lines count toward the preparation budget (lang/preparation.h);
  // their pieces are counted as they are made.
  void add(lang::ProgramLine line) {
    lang::charge_preparation(lang::VECTOR_SLOT<lang::ProgramLine> +
                             lang::heap_bytes(line.statement) + lang::heap_bytes(line.comment));
    program_.push_back(std::move(line));
  }

  // --- Code ---------------------------------------------------------------

  // An opener or continuer word at the start of a code line, after spaces and
  // tabs, and not followed by a word character. Returns its class and sets `end`.
  Syntax::Keyword block_keyword_at(std::size_t pos, std::size_t& end) const {
    std::size_t word = skip_blanks(pos);
    std::size_t after = word;
    while (after < src_.size() && src_[after] >= 'a' && src_[after] <= 'z') ++after;
    auto kind = syntax_.keyword(src_.substr(word, after - word));
    if (kind != Syntax::Keyword::opener && kind != Syntax::Keyword::continuer)
      return Syntax::Keyword::none;
    // With `if` as an opener, `if2` stops after the letters, and the digit that follows rules it
    // out.
    if (text::word_char_at(src_, after)) return Syntax::Keyword::none;
    end = after;
    return kind;
  }

  // A block close token: the close, then spaces and tabs up to the line end.
  bool block_close_at(std::size_t pos, std::size_t& end) const {
    if (!starts_with_at(pos, syntax_.block_close)) return false;
    std::size_t after = skip_blanks(pos + syntax_.block_close.size());
    // A close token with more code behind it on its line is no close, and its characters stay in
    // the statement.
    if (!at_line_end(after)) return false;
    end = after;
    return true;
  }

  // [;] spaces and tabs, `end`, spaces and tabs; followed by the line end
  // (possibly after a block close), a semicolon or a `#`.
  bool end_token_at(std::size_t pos, bool at_semicolon, std::size_t& end) const {
    std::size_t i = skip_blanks(at_semicolon ? pos + 1 : pos);
    if (!starts_with_at(i, "end")) return false;
    i = skip_blanks(i + 3);
    std::size_t ignored = 0;
    // The line end is tested first, so src_[i] is read only inside the source. `endif` fails here,
    // as its `i` is none of these.
    bool followed =
        at_line_end(i) || src_[i] == ';' || src_[i] == '#' || block_close_at(i, ignored);
    if (!followed) return false;
    // Stopping before the semicolon lets `end; end` close two blocks: that semicolon starts the
    // second token.
    end = i;
    return true;
  }

  void read_code(std::size_t start, bool block) {
    pos_ = start;
    code_line_ = line_;
    bool line_start = true;
    bool closes = false;
    bool after_break = false;
    for (;;) {
      if (pos_ >= src_.size()) {
        // A line break already ended the last line; the empty rest is no line.
        if (!after_break) end_code_line();
        return;
      }
      after_break = false;
      bool at_start = line_start;
      // Only the first token of a line can be a keyword. Blanks before it are skipped inside the
      // tests, because taking one as a token would already clear this flag.
      line_start = false;
      char c = src_[pos_];
      std::size_t end = 0;

      // Strings are tried before all other tokens, so a `#`, a bracket or a block close inside
      // quotes stays plain text.
      if (auto literal = match_string_literal(src_, pos_)) {
        auto text = src_.substr(pos_, *literal - pos_);
        statement_.append(text);
        // Line breaks inside a tripled literal never reach the line break step below, so they are
        // counted here. The statement keeps the number of its first line.
        line_ += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        pos_ = *literal;
        continue;
      }
      if (c == '#') {
        std::size_t feed = src_.find('\n', pos_);
        if (feed == std::string_view::npos) feed = src_.size();
        comment_ = text::trim_space(src_.substr(pos_, feed - pos_));
        // The comment runs to the line feed and swallows a block close, so the close is looked for
        // at its trimmed end.
        if (block && comment_.ends_with(syntax_.block_close)) closes = true;
        pos_ = feed;
        continue;
      }
      if (c == '(' || c == '[' || c == '{') {
        ++bracket_depth_;
        statement_.push_back(c);
        ++pos_;
        continue;
      }
      if (c == ')' || c == ']' || c == '}') {
        // A stray closer leaves the depth at 0, so it cannot cancel a bracket that opens later.
        if (bracket_depth_ > 0) --bracket_depth_;
        statement_.push_back(c);
        ++pos_;
        continue;
      }
      if (at_start) {
        auto kind = block_keyword_at(pos_, end);
        if (kind != Syntax::Keyword::none) {
          // Inside brackets a keyword, such as the `for` of a comprehension, opens no block. An
          // opener at depth 0 raises the depth to 1 and the adjustment takes 1 off, so its own
          // line gets 0 and its body 1. A continuer lowers just its own line.
          if (bracket_depth_ == 0) {
            if (kind == Syntax::Keyword::opener) ++block_depth_;
            --adjustment_;
          }
          statement_.append(src_.substr(pos_, end - pos_));
          pos_ = end;
          continue;
        }
      }
      if ((at_start || c == ';') && end_token_at(pos_, c == ';', end)) {
        // The line that holds `end` still belongs to the block: at depth 2 the count falls to 1,
        // and the adjustment brings this line back to 2.
        --block_depth_;
        ++adjustment_;
        pos_ = end;
        continue;
      }
      if (block_close_at(pos_, end)) {
        if (block) {
          // The close is only noted; the block ends at the line break that follows, which also
          // finishes the current program line.
          closes = true;
          pos_ = end;
          continue;
        }
      }
      if (c == '\n' || starts_with_at(pos_, "\r\n")) {
        pos_ += c == '\n' ? 1 : 2;
        end_code_line();
        ++line_;
        // A single code line ends here even with a bracket open. The bracket depth is kept, so the
        // next code line can close it.
        if (!block || closes) return;
        line_start = true;
        after_break = true;
        code_line_ = line_;
        continue;
      }
      statement_.push_back(c);
      ++pos_;
    }
  }

  void end_code_line() {
    lang::ProgramLine line;
    line.kind = lang::ProgramLine::Kind::code;
    line.depth = clamp(block_depth_ + adjustment_);
    line.line = code_line_;
    // `end` is not copied into the statement, so a line with nothing else has an empty one, as
    // does a blank line in a block. Both still become program lines.
    line.statement = text::trim_space(statement_);
    line.comment = std::move(comment_);
    line.continues = bracket_depth_ > 0;
    add(std::move(line));
    emptied(statement_);
    // A moved-from string has no certain value, and without this the next line could inherit the
    // comment.
    emptied(comment_);
    adjustment_ = 0;
  }

  // The source and the syntax belong to the caller and must outlive the scan.
  std::string_view src_;
  const Syntax& syntax_;
  std::size_t pos_ = 0;
  int line_ = 1;

  int block_depth_ = 0;
  // Applies to the current code line only, on top of the block depth.
  int adjustment_ = 0;
  int bracket_depth_ = 0;

  lang::TemplateProgram program_;
  std::string run_;
  int run_line_ = 1;
  std::string statement_;
  std::string comment_;
  int code_line_ = 1;
};

}  // namespace

lang::TemplateProgram scan_template(std::string_view source, const Syntax& syntax) {
  return Scanner(source, syntax).run();
}

}  // namespace spinwatch::template_
