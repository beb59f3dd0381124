/*
 * Cuts a text run into plain text and inline expressions, in source order. text_run_pieces() looks
 * for each inline start, asks find_inline_end() where the expression closes, and hands the text
 * before it and then its trimmed body to a PieceBuilder, which numbers the lines and charges the
 * preparation budget. The builder counts lines forward only, so pieces must reach it in increasing
 * position.
 */
#include "template/text_run.h"

#include <algorithm>
#include <optional>
#include <set>

#include "lang/preparation.h"
#include "template/scan_error.h"
#include "template/string_literal.h"
#include "text/whitespace.h"

namespace spinwatch::template_ {
namespace {

std::string_view without_line_join(std::string_view run) {
  if (run.ends_with("\\\\\n")) return run.substr(0, run.size() - 3);
  if (run.ends_with("\\\\\r\n")) return run.substr(0, run.size() - 4);
  return run;
}

// The place of the inline end that closes an expression whose stretch begins
// at `start`, or nothing. Walks every place that a stretch of literals and
// single characters can reach, nearest first; only tripled literals give a
// choice of places.
std::optional<std::size_t> find_inline_end(std::string_view run, std::size_t start,
                                           std::string_view inline_end) {
  // The set visits places in order and merges those reached by more than one route, so each is
  // examined once. In "{{ '}}' }}" the walk goes from 2 to the quote at 3, jumps to 7 past the
  // literal, and finds the end at 8; the quoted braces are never tested.
  std::set<std::size_t> pending{start};
  while (!pending.empty()) {
    std::size_t pos = *pending.begin();
    pending.erase(pending.begin());
    if (run.substr(pos).starts_with(inline_end)) return pos;
    if (pos >= run.size()) continue;
    char c = run[pos];
    if (c == '\'' || c == '"') {
      // A quote that starts no literal adds no place, so this route ends here.
      for (std::size_t end : string_literal_ends(run, pos)) pending.insert(end);
    } else if (c != '\n') {
      pending.insert(pos + 1);
    }
  }
  return std::nullopt;
}

class PieceBuilder {
 public:
  PieceBuilder(std::string_view run, int first_line) : run_(run), line_(first_line) {}

  // Moves the line count on to `pos`.
  int line_at(std::size_t pos) {
    // Counts just the line feeds since the last call, which needs `pos` to be no smaller than
    // `counted_`.
    line_ += static_cast<int>(std::count(run_.begin() + counted_, run_.begin() + pos, '\n'));
    counted_ = pos;
    return line_;
  }

  void text(std::size_t begin, std::size_t end) {
    // Adjacent expressions, or one at the edge of the run, leave no empty text piece.
    if (begin == end) return;
    add({lang::OutputPiece::Kind::text, std::string(run_.substr(begin, end - begin)),
         line_at(begin)});
  }

  void expression(lang::OutputPiece::Kind kind, std::string_view source, std::size_t at) {
    add({kind, std::string(source), line_at(at)});
  }

  std::vector<lang::OutputPiece> take() { return std::move(pieces_); }

 private:
  // Pieces count toward the preparation budget (lang/preparation.h).
  void add(lang::OutputPiece piece) {
    lang::charge_preparation(lang::VECTOR_SLOT<lang::OutputPiece> + lang::heap_bytes(piece.text));
    pieces_.push_back(std::move(piece));
  }

  std::string_view run_;
  int line_;
  std::size_t counted_ = 0;
  std::vector<lang::OutputPiece> pieces_;
};

}  // namespace

std::vector<lang::OutputPiece> text_run_pieces(std::string_view run, int first_line,
                                               const Syntax& syntax) {
  run = without_line_join(run);
  PieceBuilder builder(run, first_line);
  std::size_t text_begin = 0;
  std::size_t pos = 0;
  while ((pos = run.find(syntax.inline_start, pos)) != std::string_view::npos) {
    std::size_t stretch = pos + syntax.inline_start.size();
    auto end = find_inline_end(run, stretch, syntax.inline_end);
    if (!end) {
      // Moves on by one character, not by the whole token, so an inline start that overlaps this
      // one is still tried. `text_begin` stays put, which keeps the skipped characters in the next
      // text piece.
      ++pos;
      continue;
    }
    builder.text(text_begin, pos);
    std::string_view body = text::trim_space(run.substr(stretch, *end - stretch));
    auto kind = lang::OutputPiece::Kind::escaped;
    // "{{ ! x }}" is trimmed to "! x", then to "x" once the mark is gone.
    if (body.starts_with('!')) {
      kind = lang::OutputPiece::Kind::raw;
      body = text::trim_space(body.substr(1));
    }
    if (body.empty()) {
      fail_empty_expression(builder.line_at(pos), kind == lang::OutputPiece::Kind::raw, syntax);
    }
    builder.expression(kind, body, pos);
    pos = *end + syntax.inline_end.size();
    text_begin = pos;
  }
  builder.text(text_begin, run.size());
  return builder.take();
}

}  // namespace spinwatch::template_
