/*
 * Turns the block tokens of a whole program, or the text of one expression, into statement and
 * expression trees by recursive descent. Statement functions consume tokens through peek(), next()
 * and accept(), and call down to test() and expression() for the expressions inside them. An
 * output line is looked up in the TemplateProgram, and its expressions go through
 * parse_expression(), each with a Parser of its own. The parser looks at most one token past the
 * current one and never steps back. A failure is thrown as an Error with a line, so no partial
 * tree is returned.
 */
#include "lang/parser.h"

#include <algorithm>
#include <array>
#include <set>
#include <variant>

#include "lang/block_tokens.h"
#include "lang/error.h"
#include "lang/lexer.h"
#include "lang/preparation.h"

namespace spinwatch::lang {
namespace {

// Bracket and operator nesting that the parser follows recursively.
constexpr int kMaxNesting = 200;
// Height of an expression tree: trees are walked recursively when checked,
// run and freed, so long chains (`a + b + c ...`, `f()()()`) are bounded too.
constexpr int kMaxDepth = 1000;

// The greatest depth among the direct children of `e`.
int children_depth(const Expr& e) {
  // Direct children are enough, because a child's own depth already covers everything below it. An
  // expression without children gives 0.
  int m = 0;
  for_each_child(e, [&m](const Expr& child) { m = std::max(m, child.depth); });
  return m;
}

// Keywords that templates refuse wherever they appear.
bool is_refused(TokenType t) {
  // Callers ask this before they report a general syntax error, so that the message can name the
  // keyword as unsupported.
  switch (t) {
    case TokenType::kw_with:
    case TokenType::kw_class:
    case TokenType::kw_import:
    case TokenType::kw_from:
    case TokenType::kw_global:
    case TokenType::kw_nonlocal:
    case TokenType::kw_yield:
    case TokenType::kw_async:
    case TokenType::kw_await:
    case TokenType::kw_raise:
    case TokenType::kw_assert:
      return true;
    default:
      return false;
  }
}

// `and` and `or`, which build their own node (they stop early).
enum class Logic { or_, and_ };

// Every binary operator with its binding powers (higher binds tighter): an
// expression parsed with limit L takes an operator while its `left` exceeds
// L, and parses the operator's right operand with its `right` as the limit.
// Equal powers associate to the left; `**`, whose `right` is lower, to the
// right. Comparisons chain as in Python: `a < b <= c` is one node. `not in`
// and `is not` are two tokens (`then` is the second; TokenType::end for
// one-token operators), listed before the one-token `is`.
struct Infix {
  TokenType token;
  TokenType then;
  int left;
  int right;
  // The alternative held here decides which node expression() builds: BoolExpr for Logic,
  // CompareExpr for CompareOp, BinaryExpr for BinaryOp.
  std::variant<Logic, CompareOp, BinaryOp> node;
};
constexpr TokenType kOneToken = TokenType::end;
// In `1 + 2 * 3` the right operand of `+` is parsed with limit 9; `*` has 10 and is taken inside
// it. In `1 - 2 - 3` the second `-` has 9, does not exceed 9, and is left to the outer loop. In `2
// ** 3 ** 2` the limit is 11, so the second `**` with 12 belongs to the right operand.
constexpr std::array<Infix, 24> kInfix{{
    {TokenType::kw_or, kOneToken, 1, 1, Logic::or_},
    {TokenType::kw_and, kOneToken, 2, 2, Logic::and_},
    {TokenType::kw_not, TokenType::kw_in, 4, 4, CompareOp::not_in},
    {TokenType::kw_is, TokenType::kw_not, 4, 4, CompareOp::is_not},
    {TokenType::kw_is, kOneToken, 4, 4, CompareOp::is},
    {TokenType::kw_in, kOneToken, 4, 4, CompareOp::in},
    {TokenType::less, kOneToken, 4, 4, CompareOp::lt},
    {TokenType::greater, kOneToken, 4, 4, CompareOp::gt},
    {TokenType::less_equal, kOneToken, 4, 4, CompareOp::le},
    {TokenType::greater_equal, kOneToken, 4, 4, CompareOp::ge},
    {TokenType::eq_equal, kOneToken, 4, 4, CompareOp::eq},
    {TokenType::not_equal, kOneToken, 4, 4, CompareOp::ne},
    {TokenType::vbar, kOneToken, 5, 5, BinaryOp::bit_or},
    {TokenType::circumflex, kOneToken, 6, 6, BinaryOp::bit_xor},
    {TokenType::amper, kOneToken, 7, 7, BinaryOp::bit_and},
    {TokenType::left_shift, kOneToken, 8, 8, BinaryOp::lshift},
    {TokenType::right_shift, kOneToken, 8, 8, BinaryOp::rshift},
    {TokenType::plus, kOneToken, 9, 9, BinaryOp::add},
    {TokenType::minus, kOneToken, 9, 9, BinaryOp::sub},
    {TokenType::star, kOneToken, 10, 10, BinaryOp::mul},
    {TokenType::slash, kOneToken, 10, 10, BinaryOp::truediv},
    {TokenType::double_slash, kOneToken, 10, 10, BinaryOp::floordiv},
    {TokenType::percent, kOneToken, 10, 10, BinaryOp::mod},
    {TokenType::double_star, kOneToken, 12, 11, BinaryOp::pow},
}};

// Prefix operators parse their operand with their own power as the limit:
// `not` takes comparisons (`not a == b` is `not (a == b)`) and stops at `and`,
// and may stand only where the limit is no higher (`a == not b` is refused, as
// in Python); `-`, `+` and `~` stop at everything but `**` (`-2 ** 2` is
// `-(2 ** 2)`).
constexpr int kNotPower = 3;
// The value lies between `*` with 10 and `**` with 12, so `-a * b` is `(-a) * b`.
constexpr int kUnaryPower = 11;

// Gives the power of the first entry with that token, or 0 if none has it. For `in` that is 4, so
// a target parsed with limit 4 leaves `in` unread: in `for x in xs` the expression ends after `x`.
constexpr int left_power(TokenType t) {
  for (const Infix& op : kInfix)
    if (op.token == t) return op.left;
  return 0;
}
// Assignment and loop targets are expressions that stop before `in`.
constexpr int kTarget = left_power(TokenType::kw_in);

// Walks one token list once. Besides the position it tracks the nesting level, the open brackets,
// and the loops and functions around the current statement; the helpers that raise these counts
// lower them again on the way out.
class Parser {
 public:
  // The list must hold at least the end token, as its last element: peek() clamps to the last
  // index and at_end() waits for that token. `program` is kept as a pointer and read only for
  // output lines, so null will do for a lone expression.
  Parser(Tokens tokens, const TemplateProgram* program)
      : toks_(std::move(tokens)), program_(program) {}

  // program -> stmt* END
  Body program() {
    Body body;
    while (!at_end()) {
      // suite() consumes the indent of each block it opens, so an indent seen here belongs to no
      // opener.
      if (peek().type == TokenType::indent)
        fail_at(peek().line,
                "this line lies deeper than the line before it, but no "
                "statement there opens a block");
      // A dedent here ends no block that is being parsed, so it is stepped over.
      if (peek().type == TokenType::dedent) {
        next();
        continue;
      }
      statement(body);
    }
    return body;
  }

  // expression_text -> testlist END
  ExprPtr whole_expression() {
    // Tokens left after the expression are an error, so `a b` is refused, while `a, b` is a tuple.
    ExprPtr e = testlist();
    if (!at_end()) unexpected();
    return e;
  }

 private:
  // ---- token access ----
  const Token& peek(std::size_t ahead = 0) const {
    // Looking past the end gives the end token again, so callers may look one token ahead without
    // checking the position.
    std::size_t i = std::min(pos_ + ahead, toks_.size() - 1);
    return toks_[i];
  }
  const Token& next() {
    // The position stays on the last token once it gets there. `toks_` does not change after
    // construction, so a token reference remains usable after later calls of next(), and many
    // callers rely on that.
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool at_end() const { return peek().type == TokenType::end; }
  bool is(TokenType type, std::size_t ahead = 0) const { return peek(ahead).type == type; }
  bool accept(TokenType type) {
    if (!is(type)) return false;
    next();
    return true;
  }
  [[noreturn]] void fail_at(int line, const std::string& message) {
    throw Error(ErrorKind::syntax_error, message, line);
  }
  [[noreturn]] void unexpected() {
    const Token& t = peek();
    // No case needs a break, because fail_at() does not return.
    switch (t.type) {
      case TokenType::end:
      case TokenType::newline:
        // Inside brackets the innermost open one is blamed, at its own line, which may be well
        // above the place where the tokens ran out.
        if (!open_.empty())
          fail_at(open_.back().second,
                  "'" + std::string(spelling(open_.back().first)) + "' was never closed");
        fail_at(t.line, "invalid syntax: the statement ends too early");
      case TokenType::indent:
        fail_at(t.line,
                "this line lies deeper than the line before it, but no statement "
                "there opens a block");
      case TokenType::output:
        fail_at(t.line, "invalid syntax: text where a statement was expected");
      case TokenType::name:
        fail_at(t.line, "invalid syntax at '" + t.text + "'");
      default:
        if (is_refused(t.type)) refused(t);
        if (!spelling(t.type).empty()) fail_at(t.line, "invalid syntax at '" + describe(t) + "'");
        fail_at(t.line, "invalid syntax");
    }
  }
  [[noreturn]] void refused(const Token& t) {
    fail_at(t.line, "'" + describe(t) + "' is not supported in templates");
  }
  void expect(TokenType type) {
    if (accept(type)) return;
    const Token& t = peek();
    const std::string wanted(spelling(type));
    if (t.type == TokenType::end || t.type == TokenType::newline) {
      // With a bracket still open, the unclosed bracket is the better message than the missing
      // token.
      if (!open_.empty()) unexpected();
      fail_at(t.line, "expected '" + wanted + "'");
    }
    if (is_refused(t.type)) refused(t);
    fail_at(t.line, "expected '" + wanted + "' before '" + describe(t) + "'");
  }
  // A closing bracket; at the end of the statement, name the one left open.
  void expect_close(TokenType close, TokenType open, int open_line) {
    if (accept(close)) return;
    const Token& t = peek();
    const std::string opened(spelling(open));
    if (t.type == TokenType::end || t.type == TokenType::newline)
      fail_at(open_line, "'" + opened + "' was never closed");
    // For `(1, 2]` the error names both brackets and points at the line of the wrong closer; a
    // bracket never closed is reported at the line where it was opened.
    if (t.type == TokenType::rpar || t.type == TokenType::rsqb || t.type == TokenType::rbrace)
      fail_at(t.line, "closing bracket '" + describe(t) + "' does not match opening bracket '" +
                          opened + "'");
    unexpected();
  }
  // A token as the user wrote it, for messages.
  static std::string describe(const Token& t) {
    switch (t.type) {
      case TokenType::name:
      case TokenType::floating:
        return t.text;
      case TokenType::integer:
        // An integer token is shown by its value in decimal.
        return std::to_string(t.integer);
      case TokenType::string:
      case TokenType::bytes:
        return "string literal";
      default:
        if (!spelling(t.type).empty()) return std::string(spelling(t.type));
        return "end of line";
    }
  }

  // RAII nesting counter.
  struct Nest {
    // Level 200 passes and level 201 fails. With `counts` false neither the constructor nor the
    // destructor touches the counter, which lets expression() declare one guard for both kinds of
    // operator.
    Nest(Parser& p, int line, bool counts = true) : p_(p), counts_(counts) {
      if (counts_ && ++p_.nesting_ > kMaxNesting)
        p_.fail_at(line, "too deeply nested: templates allow at most " +
                             std::to_string(kMaxNesting) +
                             " levels of brackets, operators and blocks");
    }
    ~Nest() {
      if (counts_) --p_.nesting_;
    }
    Parser& p_;
    bool counts_;
  };
  // RAII record of an open bracket, for "'(' was never closed".
  struct Bracket {
    // Created after the opening token was consumed and kept until the function handling the
    // bracket returns, so `open_` is a stack with the innermost bracket last.
    Bracket(Parser& p, TokenType open, int line) : p_(p) { p_.open_.emplace_back(open, line); }
    ~Bracket() { p_.open_.pop_back(); }
    Parser& p_;
  };
  // Sets the depth of a new node from its children; refuses trees too high.
  void measure(Expr& e) {
    // The children must be attached and measured first, since their depths are read and not
    // recomputed.
    e.depth = children_depth(e) + 1;
    check_depth(e);
  }
  // Deepens `e` for a child added after it was measured.
  void grow(Expr& e, const Expr& child) {
    // Looks at the new child alone. Measuring the whole node again for each operand would make a
    // long comparison chain cost quadratic time.
    e.depth = std::max(e.depth, child.depth + 1);
    check_depth(e);
  }
  void check_depth(const Expr& e) {
    // Catches what the nesting count lets through: `a + b + c` is parsed in a loop without deeper
    // recursion, yet each `+` puts one more level on top of the tree.
    if (e.depth > kMaxDepth)
      fail_at(e.line, "expression too long or too deeply nested: templates allow at most " +
                          std::to_string(kMaxDepth) + " levels of operators, calls and subscripts");
  }
  template <class T>
  std::unique_ptr<T> measured(std::unique_ptr<T> e) {
    measure(*e);
    return e;
  }

  // ---- statements ----

  using StatementParser = StmtPtr (Parser::*)();

  // The statements that open a block, by their first keyword; null for any
  // other token.
  static StatementParser compound(TokenType t) {
    // Also used as a plain test for block keywords, to refuse `x = 1; if y:` with a clear message.
    switch (t) {
      case TokenType::kw_if:
        return &Parser::if_statement;
      case TokenType::kw_for:
        return &Parser::for_statement;
      case TokenType::kw_while:
        return &Parser::while_statement;
      case TokenType::kw_def:
        return &Parser::def_statement;
      case TokenType::kw_try:
        return &Parser::try_statement;
      default:
        return nullptr;
    }
  }

  [[noreturn]] void not_on_its_own_line(const Token& t) {
    fail_at(t.line, "'" + describe(t) +
                        "' can only begin a statement of its own, not follow another on its line");
  }

  // stmt -> compound_stmt | simple_stmts | OUTPUT NEWLINE
  void statement(Body& body) {
    // Appends to `body` instead of returning a statement, because one line may yield several (`a;
    // b`) or none.
    const Token& t = peek();
    if (t.type == TokenType::output) {
      body.push_back(output_statement());
      return;
    }
    if (StatementParser parse = compound(t.type)) {
      body.push_back((this->*parse)());
      return;
    }
    // The functions for `if`, `for`, `while` and `try` consume the continuations that belong to
    // them, so one that arrives here has no partner at this depth.
    if (t.type == TokenType::kw_elif || t.type == TokenType::kw_else)
      fail_at(t.line, "'" + describe(t) +
                          "' does not continue any 'if', 'for', 'while' or 'try' "
                          "block at the same depth");
    if (t.type == TokenType::kw_except || t.type == TokenType::kw_finally)
      fail_at(t.line, "'" + describe(t) + "' does not continue any 'try' block at the same depth");
    simple_statements(body);
  }

  // simple_stmts -> [small_stmt] (';' [small_stmt])* NEWLINE
  void simple_statements(Body& body) {
    while (true) {
      // Checked before a statement is read, so `a;` ends cleanly after its semicolon. The end
      // token is not accepted in place of a newline: every simple line must be closed by one.
      if (peek().type == TokenType::newline) {
        next();
        return;
      }
      // Empty statements vanish here, so `;; a` yields just `a`.
      if (accept(TokenType::semi)) continue;
      body.push_back(small_statement());
      if (peek().type == TokenType::newline) {
        next();
        return;
      }
      if (!accept(TokenType::semi)) {
        const Token& t = peek();
        // Plain assignments have consumed their own `=` signs by now. One left over follows a
        // statement that takes none, as in `a += 1 = 2` or `del a = 1`.
        if (t.type == TokenType::equal) fail_at(t.line, "cannot assign to this expression");
        if (is_refused(t.type)) refused(t);
        if (compound(t.type)) not_on_its_own_line(t);
        unexpected();
      }
    }
  }

  // small_stmt -> pass | break | continue | return [testlist] | del targets | expr_stmt
  StmtPtr small_statement() {
    const Token& t = peek();
    int line = t.line;
    // These two checks come before the switch so that such keywords get their own message and do
    // not reach the expression parser.
    if (is_refused(t.type)) refused(t);
    if (compound(t.type)) not_on_its_own_line(t);
    switch (t.type) {
      case TokenType::kw_pass:
        next();
        return std::make_unique<SimpleStmt>(StmtKind::pass, line);
      case TokenType::kw_break:
      case TokenType::kw_continue: {
        bool is_break = next().type == TokenType::kw_break;
        // The count covers loops in the current function only; def_statement() sets it to 0 for
        // its body.
        if (loops_ == 0)
          fail_at(line, is_break ? "'break' outside loop" : "'continue' not properly in loop");
        return std::make_unique<SimpleStmt>(is_break ? StmtKind::break_ : StmtKind::continue_,
                                            line);
      }
      case TokenType::kw_return: {
        next();
        if (functions_ == 0) fail_at(line, "'return' outside function");
        ExprPtr value;
        // A bare `return` leaves `value` null.
        if (!ends_statement()) value = testlist();
        return std::make_unique<ReturnStmt>(std::move(value), line);
      }
      case TokenType::kw_del: {
        next();
        auto del = std::make_unique<DelStmt>(line);
        do {
          // Ends the list after a trailing comma, so `del a,` has one target. For `del` alone it
          // leaves the list empty, which is refused below.
          if (ends_statement()) break;
          ExprPtr target = expression(kTarget);
          check_target(*target, true);
          del->targets.push_back(std::move(target));
        } while (accept(TokenType::comma));
        if (del->targets.empty()) fail_at(line, "invalid syntax: 'del' needs a target");
        return del;
      }
      case TokenType::kw_elif:
      case TokenType::kw_else:
      case TokenType::kw_except:
      case TokenType::kw_finally:
        // Reached when such a keyword follows a semicolon or stands on the opener's line;
        // statement() reports those that begin a line.
        fail_at(line, "'" + describe(t) + "' must begin its own line");
      default:
        return expression_statement();
    }
  }

  bool ends_statement() const {
    return peek().type == TokenType::newline || peek().type == TokenType::end ||
           is(TokenType::semi);
  }

  // expr_stmt -> testlist (augassign testlist | ('=' testlist)*)
  StmtPtr expression_statement() {
    // The left side is first parsed as an ordinary expression, since only the token after it shows
    // whether it is a target. Its kind is checked afterwards.
    int line = peek().line;
    ExprPtr first = testlist();
    static constexpr std::array<std::pair<TokenType, BinaryOp>, 12> kAugmented{{
        {TokenType::plus_equal, BinaryOp::add},
        {TokenType::minus_equal, BinaryOp::sub},
        {TokenType::star_equal, BinaryOp::mul},
        {TokenType::slash_equal, BinaryOp::truediv},
        {TokenType::double_slash_equal, BinaryOp::floordiv},
        {TokenType::percent_equal, BinaryOp::mod},
        {TokenType::double_star_equal, BinaryOp::pow},
        {TokenType::amper_equal, BinaryOp::bit_and},
        {TokenType::vbar_equal, BinaryOp::bit_or},
        {TokenType::circumflex_equal, BinaryOp::bit_xor},
        {TokenType::left_shift_equal, BinaryOp::lshift},
        {TokenType::right_shift_equal, BinaryOp::rshift},
    }};
    for (const auto& [op, binary] : kAugmented) {
      if (is(op)) {
        int op_line = next().line;
        // Narrower than plain assignment: `a, b += 1` is refused, since the target must be a
        // single name or subscript.
        if (first->kind != ExprKind::name && first->kind != ExprKind::subscript)
          fail_at(op_line, "'" + describe_target(*first) +
                               "' is an illegal expression for "
                               "augmented assignment");
        ExprPtr value = testlist();
        return std::make_unique<AugmentedStmt>(std::move(first), binary, std::move(value), line);
      }
    }
    if (!is(TokenType::equal)) return std::make_unique<ExpressionStmt>(std::move(first), line);
    auto assign = std::make_unique<AssignStmt>(line);
    ExprPtr value = std::move(first);
    // Each `=` turns the value read so far into a target. In `a = b = 3`, `a` is stored first,
    // then `b`, and 3 remains as the value, so targets keep their written order.
    while (accept(TokenType::equal)) {
      check_target(*value, false);
      assign->targets.push_back(std::move(value));
      value = testlist();
    }
    assign->value = std::move(value);
    return assign;
  }

  // Attribute, slice, tuple and list are needed for augmented assignment only; check_target()
  // deals with those four itself.
  static std::string describe_target(const Expr& e) {
    switch (e.kind) {
      case ExprKind::constant:
        return "literal";
      case ExprKind::call:
        return "function call";
      case ExprKind::attribute:
        return "attribute";
      case ExprKind::slice:
        return "slice";
      case ExprKind::compare:
        return "comparison";
      case ExprKind::binary:
      case ExprKind::unary:
      case ExprKind::boolean:
        return "expression";
      case ExprKind::conditional:
        return "conditional expression";
      case ExprKind::lambda:
        return "lambda";
      case ExprKind::comprehension:
        return "comprehension";
      case ExprKind::dict:
        return "dict literal";
      case ExprKind::tuple:
        return "tuple";
      case ExprKind::list:
        return "list";
      default:
        return "expression";
    }
  }

  // Targets: a name, a subscript, or a tuple/list of targets.
  void check_target(const Expr& e, bool for_del) {
    // `for_del` changes the wording, not the rule. Sequences are checked item by item, so `a, (b,
    // c[0])` passes while `a, f()` fails at the call. An empty sequence has nothing to refuse and
    // passes.
    switch (e.kind) {
      case ExprKind::name:
      case ExprKind::subscript:
        return;
      case ExprKind::tuple:
      case ExprKind::list:
        for (const auto& item : static_cast<const SequenceExpr&>(e).items)
          check_target(*item, for_del);
        return;
      case ExprKind::attribute:
        fail_at(e.line, std::string("cannot ") + (for_del ? "delete" : "assign to") +
                            " an attribute in templates; only names, list items and dict "
                            "keys can be " +
                            (for_del ? "deleted" : "assigned"));
      case ExprKind::slice:
        fail_at(e.line, std::string("cannot ") + (for_del ? "delete" : "assign to") +
                            " a slice in templates");
      default:
        fail_at(e.line,
                std::string("cannot ") + (for_del ? "delete " : "assign to ") + describe_target(e));
    }
  }

  // suite -> simple_stmts | NEWLINE [INDENT stmt+ DEDENT]
  Body suite(const std::string& opener) {
    Body body;
    // Blocks share the limit of 200 with brackets and operators, which bounds the recursion
    // through statement() and back.
    Nest nest(*this, peek().line);
    if (peek().type != TokenType::newline) {
      simple_statements(body);
      // With `if a: b` the body is complete on the opener's line, so an indented line below it
      // cannot be added to it.
      if (peek().type == TokenType::indent)
        fail_at(peek().line, "this line lies inside the '" + opener +
                                 "' whose body already "
                                 "stands on its opener's line");
      return body;
    }
    next();
    if (peek().type != TokenType::indent) return body;  // an opener without lines: empty body
    next();
    // The end token also stops the loop, so a block still open at the end of the program is closed
    // there.
    while (peek().type != TokenType::dedent && !at_end()) {
      if (peek().type == TokenType::indent)
        fail_at(peek().line,
                "this line lies deeper than the line before it, but no "
                "statement there opens a block");
      statement(body);
    }
    if (peek().type == TokenType::dedent) next();
    return body;
  }

  void colon(const std::string& what) {
    if (accept(TokenType::colon)) return;
    const Token& t = peek();
    fail_at(t.line, "expected ':' after the " + what);
  }

  // if_stmt -> 'if' test ':' suite ('elif' test ':' suite)* ['else' ':' suite]
  StmtPtr if_statement() {
    auto stmt = std::make_unique<IfStmt>(next().line);
    ExprPtr cond = test();
    colon("condition of 'if'");
    stmt->branches.emplace_back(std::move(cond), suite("if"));
    // Every `elif` becomes another branch of the same statement. A long chain therefore stays flat
    // and uses none of the nesting limit.
    while (is(TokenType::kw_elif)) {
      next();
      ExprPtr c = test();
      colon("condition of 'elif'");
      stmt->branches.emplace_back(std::move(c), suite("elif"));
    }
    if (accept(TokenType::kw_else)) {
      colon("'else'");
      stmt->otherwise = suite("else");
    }
    return stmt;
  }

  // for_stmt -> 'for' targets 'in' testlist ':' suite ['else' ':' suite]
  StmtPtr for_statement() {
    auto stmt = std::make_unique<ForStmt>(next().line);
    stmt->target = target_list();
    if (!accept(TokenType::kw_in)) fail_at(peek().line, "expected 'in' after the target of 'for'");
    stmt->iterable = testlist();
    colon("sequence of 'for'");
    // Raised for the body alone. A `break` in the `else` part is outside this loop and is accepted
    // only if another loop encloses the whole statement.
    ++loops_;
    stmt->body = suite("for");
    --loops_;
    if (accept(TokenType::kw_else)) {
      colon("'else'");
      stmt->otherwise = suite("else");
    }
    return stmt;
  }

  // while_stmt -> 'while' test ':' suite ['else' ':' suite]
  StmtPtr while_statement() {
    auto stmt = std::make_unique<WhileStmt>(next().line);
    stmt->condition = test();
    colon("condition of 'while'");
    // Lowered again before `else`, for the same reason as in for_statement().
    ++loops_;
    stmt->body = suite("while");
    --loops_;
    if (accept(TokenType::kw_else)) {
      colon("'else'");
      stmt->otherwise = suite("else");
    }
    return stmt;
  }

  // def_stmt -> 'def' NAME '(' [params] ')' ':' suite
  StmtPtr def_statement() {
    int line = next().line;
    const Token& name = peek();
    if (name.type != TokenType::name) fail_at(name.line, "expected a function name after 'def'");
    auto code = std::make_unique<FunctionCode>();
    code->name = next().text;
    code->line = line;
    int open_line = peek().line;
    expect(TokenType::lpar);
    parameters(*code, TokenType::rpar);
    expect_close(TokenType::rpar, TokenType::lpar, open_line);
    colon("parameters of 'def'");
    // A function body starts outside any loop, even when the `def` stands in one, so `break` there
    // cannot reach the outer loop. The saved count returns after the body.
    int saved_loops = loops_;
    loops_ = 0;
    ++functions_;
    code->body = suite("def");
    --functions_;
    loops_ = saved_loops;
    auto stmt = std::make_unique<DefStmt>(nullptr, line);
    // The function is bound to its name through an ordinary name target. This must read
    // `code->name` before `code` is moved away on the next step.
    stmt->target = std::make_unique<NameExpr>(code->name, line);
    stmt->code = std::move(code);
    return stmt;
  }

  // params -> NAME ['=' test] (',' NAME ['=' test])* [',']
  void parameters(FunctionCode& code, TokenType close) {
    std::set<std::string> seen;
    // A colon stops the loop for `def` as well, so that a missing `)` is reported by the caller's
    // expect_close() and not as a bad parameter.
    while (!is(close) && !is(TokenType::colon)) {
      const Token& t = peek();
      if (t.type == TokenType::star || t.type == TokenType::double_star ||
          t.type == TokenType::slash)
        fail_at(t.line, "'" + describe(t) + "' parameters are not supported in templates");
      if (t.type != TokenType::name)
        fail_at(t.line, "expected a parameter name, not '" + describe(t) + "'");
      std::string name = next().text;
      if (!seen.insert(name).second)
        fail_at(t.line, "duplicate argument '" + name + "' in function definition");
      code.params.push_back(name);
      // Defaults are stored without their names and belong to the last parameters. For `a, b, c=1`
      // there are three params and one default, which is for `c`. Refusing a plain parameter after
      // a default keeps this match valid.
      if (accept(TokenType::equal)) {
        code.defaults.push_back(test());
      } else if (!code.defaults.empty()) {
        fail_at(t.line, "non-default argument follows default argument");
      }
      if (!accept(TokenType::comma)) break;
    }
  }

  // try_stmt -> 'try' ':' suite (except_clause ':' suite)+ ['else' ':' suite] ['finally' ':' suite]
  //           | 'try' ':' suite 'finally' ':' suite
  // except_clause -> 'except' [NAME | '(' NAME (',' NAME)* ')'] ['as' NAME]
  StmtPtr try_statement() {
    auto stmt = std::make_unique<TryStmt>(next().line);
    colon("'try'");
    stmt->body = suite("try");
    bool bare_seen = false;
    while (is(TokenType::kw_except)) {
      ExceptHandler h;
      h.line = next().line;
      // A bare `except:` has an empty `names` list. A further clause after it is refused, whether
      // it names exceptions or not.
      if (bare_seen) fail_at(h.line, "default 'except:' must be last");
      if (!is(TokenType::colon)) {
        if (accept(TokenType::lpar)) {
          do {
            h.names.push_back(exception_name());
          } while (accept(TokenType::comma) && !is(TokenType::rpar));
          expect(TokenType::rpar);
        } else {
          h.names.push_back(exception_name());
        }
        if (accept(TokenType::kw_as)) {
          const Token& n = peek();
          if (n.type != TokenType::name) fail_at(n.line, "expected a name after 'as'");
          h.as = std::make_unique<NameExpr>(next().text, n.line);
        }
      } else {
        bare_seen = true;
      }
      colon("'except' clause");
      h.body = suite("except");
      stmt->handlers.push_back(std::move(h));
    }
    if (is(TokenType::kw_else)) {
      int line = next().line;
      if (stmt->handlers.empty()) fail_at(line, "'else' after 'try' needs an 'except' before it");
      colon("'else'");
      stmt->otherwise = suite("else");
    }
    if (is(TokenType::kw_finally)) {
      next();
      colon("'finally'");
      stmt->finally = suite("finally");
      // Recorded apart from the body, because an opener without lines gives an empty body, and
      // `try` with an empty `finally` is still valid.
      stmt->has_finally = true;
    }
    if (stmt->handlers.empty() && !stmt->has_finally)
      fail_at(stmt->line, "expected 'except' or 'finally' block after 'try'");
    return stmt;
  }

  std::string exception_name() {
    const Token& t = peek();
    // Keywords pass this first test so that the second one can quote them in its message; tokens
    // such as numbers stop here.
    if (t.type != TokenType::name && !is_keyword(t.type))
      fail_at(t.line, "expected an exception name after 'except'");
    if (t.type != TokenType::name || !is_exception_name(t.text))
      fail_at(t.line, "'" + describe(t) +
                          "' is not an exception that templates can catch; use one "
                          "of Exception, NameError, KeyError, IndexError, TypeError, ValueError, "
                          "ZeroDivisionError, AttributeError, OverflowError, RecursionError, "
                          "MemoryError");
    return next().text;
  }

  // output_stmt -> OUTPUT NEWLINE
  StmtPtr output_statement() {
    const Token& t = next();
    // An output token carries in `integer` the index of its line in the program, so the tokens
    // must come from this same program.
    const ProgramLine& line = (*program_)[static_cast<std::size_t>(t.integer)];
    auto stmt = std::make_unique<OutputStmt>(line.line);
    for (const auto& piece : line.pieces) {
      OutputPart part;
      if (piece.kind == OutputPiece::Kind::text) {
        part.text = piece.text;
      } else {
        part.kind = piece.kind == OutputPiece::Kind::raw ? OutputPart::Kind::raw
                                                         : OutputPart::Kind::escaped;
        // The piece is parsed by a new Parser that starts with its own nesting count and bracket
        // stack. Passing the piece's line keeps errors at the right place when an output spans
        // several lines.
        part.expr = parse_expression(piece.text, piece.line);
      }
      stmt->parts.push_back(std::move(part));
    }
    if (peek().type == TokenType::newline) next();
    return stmt;
  }

  // ---- expressions ----

  // testlist -> test (',' test)* [',']   (a tuple when there is a comma)
  ExprPtr testlist() {
    int line = peek().line;
    ExprPtr first = test();
    if (!is(TokenType::comma)) return first;
    auto tuple = std::make_unique<SequenceExpr>(ExprKind::tuple, line);
    tuple->items.push_back(std::move(first));
    while (accept(TokenType::comma)) {
      // The comma may be the last token, as in `1,` or `a, = x`. Since a list can be followed by
      // `=`, `:`, `]` or a newline, the test is whether an expression can start here, not which
      // token closes it.
      if (!starts_expression()) break;
      tuple->items.push_back(test());
    }
    return measured(std::move(tuple));
  }

  // target_list -> target (',' target)* [',']   (stops before 'in')
  ExprPtr target_list() {
    int line = peek().line;
    ExprPtr first = expression(kTarget);
    ExprPtr result;
    if (!is(TokenType::comma)) {
      result = std::move(first);
    } else {
      auto tuple = std::make_unique<SequenceExpr>(ExprKind::tuple, line);
      tuple->items.push_back(std::move(first));
      while (accept(TokenType::comma)) {
        // Allows `for a, in xs`, which unpacks items of length one.
        if (is(TokenType::kw_in)) break;
        tuple->items.push_back(expression(kTarget));
      }
      result = measured(std::move(tuple));
    }
    // Limit 4 still lets operators such as `|` or a call into the target, so the kind of the
    // result has to be checked here.
    check_target(*result, false);
    return result;
  }

  // Must agree with what prefix() and atom() accept. A token they take but this list omits would
  // end a tuple early at its comma.
  bool starts_expression() const {
    const Token& t = peek();
    switch (t.type) {
      case TokenType::name:
      case TokenType::integer:
      case TokenType::floating:
      case TokenType::string:
      case TokenType::bytes:
      case TokenType::kw_none:
      case TokenType::kw_true:
      case TokenType::kw_false:
      case TokenType::kw_not:
      case TokenType::kw_lambda:
      case TokenType::lpar:
      case TokenType::lsqb:
      case TokenType::lbrace:
      case TokenType::minus:
      case TokenType::plus:
      case TokenType::tilde:
        return true;
      default:
        return false;
    }
  }

  // test -> or_test ['if' or_test 'else' test] | lambdef
  ExprPtr test() {
    if (is(TokenType::kw_lambda)) return lambda();
    ExprPtr e = expression(0);
    // The value comes before its condition in the text, so it is already parsed when `if` shows
    // that this is a conditional expression.
    if (!is(TokenType::kw_if)) return e;
    int line = next().line;
    ExprPtr cond = expression(0);
    if (!accept(TokenType::kw_else)) fail_at(peek().line, "expected 'else' after 'if' expression");
    Nest nest(*this, line);
    // Calling test() again makes the operator associate to the right: `a if p else b if q else c`
    // has the second conditional as its `else` part. This is the recursion that the guard above
    // counts.
    ExprPtr otherwise = test();
    return measured(std::make_unique<ConditionalExpr>(std::move(cond), std::move(e),
                                                      std::move(otherwise), line));
  }

  // lambdef -> 'lambda' [params] ':' test
  ExprPtr lambda() {
    int line = next().line;
    Nest nest(*this, line);
    auto code = std::make_unique<FunctionCode>();
    code->name = "<lambda>";
    code->line = line;
    parameters(*code, TokenType::colon);
    colon("parameters of 'lambda'");
    int saved_loops = loops_;
    loops_ = 0;
    code->expression = test();
    loops_ = saved_loops;
    return measured(std::make_unique<LambdaExpr>(std::move(code), line));
  }

  // The precedence climber, driven by kInfix:
  //   expression(limit) -> prefix { infix_op expression(op.right) }   while op.left > limit
  // expression(0) is Python's or_test.
  ExprPtr expression(int limit) {
    ExprPtr left = prefix(limit);
    // Set only for a comparison built in this loop. In `(a < b) < c` the bracketed part comes from
    // prefix(), so it becomes the first operand of a new node and is not chained.
    CompareExpr* chain = nullptr;  // the comparison `left` is, which a next one extends
    while (const Infix* op = infix_ahead()) {
      if (op->left <= limit) break;
      int line = next().line;
      // Two-token operators need a second step: `not in` and `is not`.
      if (op->then != kOneToken) next();
      // Only an operator that associates to the right recurses once per use.
      Nest nest(*this, line, op->right < op->left);
      ExprPtr right = expression(op->right);
      if (const auto* compare = std::get_if<CompareOp>(&op->node)) {
        if (!chain) {
          auto cmp = std::make_unique<CompareExpr>(line);
          cmp->operands.push_back(std::move(left));
          chain = cmp.get();
          // Moving the owning pointer leaves the node where it is, so `chain` stays valid.
          left = measured(std::move(cmp));
        }
        // `a < b <= c` ends with the operands a, b, c and the operators `<`, `<=`: always one
        // operand more than operators. Each right operand is parsed with limit 4, so it stops
        // before the next comparison.
        chain->ops.push_back(*compare);
        chain->operands.push_back(std::move(right));
        grow(*chain, *chain->operands.back());
        continue;
      }
      // `left` is about to become another node, which a later comparison must not extend.
      chain = nullptr;
      if (const auto* logic = std::get_if<Logic>(&op->node))
        left = measured(std::make_unique<BoolExpr>(*logic == Logic::and_, std::move(left),
                                                   std::move(right), line));
      else
        left = measured(std::make_unique<BinaryExpr>(std::get<BinaryOp>(op->node), std::move(left),
                                                     std::move(right), line));
    }
    return left;
  }

  // The binary operator the next tokens spell, or null.
  const Infix* infix_ahead() const {
    // The first match wins, so `is not` is found before `is`. A `not` counts as an infix operator
    // only when `in` follows; `a not b` gives null and ends the expression.
    for (const Infix& op : kInfix)
      if (is(op.token) && (op.then == kOneToken || is(op.then, 1))) return &op;
    return nullptr;
  }

  // prefix -> 'not' not_test | ('-'|'+'|'~') factor | primary
  ExprPtr prefix(int limit) {
    const Token& t = peek();
    int line = t.line;
    if (t.type == TokenType::kw_not) {
      // Limit 3 or lower is accepted: `a and not b` parses its right side with limit 2, whereas
      // the right side of `==` has limit 4.
      if (limit > kNotPower) unexpected();
      next();
      Nest nest(*this, line);
      return measured(std::make_unique<UnaryExpr>(UnaryOp::not_, expression(kNotPower), line));
    }
    if (t.type == TokenType::minus || t.type == TokenType::plus || t.type == TokenType::tilde) {
      TokenType op = next().type;
      // -9223372036854775808 is a literal of its own: fold the sign in.
      if (op == TokenType::minus && peek().type == TokenType::integer &&
          !is(TokenType::double_star, 1) && !is(TokenType::dot, 1) && !is(TokenType::lpar, 1) &&
          !is(TokenType::lsqb, 1)) {
        // The tokens tested above bind tighter than the sign, so with them the minus has to stay
        // an operator: `-2 ** 2` negates 4, and `-x[0]` style trailers apply before the sign.
        // Otherwise `-5` becomes the constant -5.
        const Token& n = next();
        if (n.integer > 9223372036854775808ull)
          throw Error(ErrorKind::overflow_error, "integer literal too large for 64 bits", n.line);
        // The magnitude 9223372036854775808 does not fit in a signed 64-bit integer, so it is
        // mapped straight to INT64_MIN; smaller ones are converted and then negated.
        auto value =
            n.integer == 9223372036854775808ull ? INT64_MIN : -static_cast<std::int64_t>(n.integer);
        return postfix(std::make_unique<ConstantExpr>(Value::integer(value), line));
      }
      UnaryOp u = op == TokenType::minus  ? UnaryOp::neg
                  : op == TokenType::plus ? UnaryOp::pos
                                          : UnaryOp::invert;
      // Each sign recurses once, so a row such as `- - -x` is counted level by level.
      Nest nest(*this, line);
      return measured(std::make_unique<UnaryExpr>(u, expression(kUnaryPower), line));
    }
    return postfix(atom());
  }

  // primary -> atom trailer*
  // trailer -> '(' [arguments] ')' | '[' subscript ']' | '.' NAME
  ExprPtr postfix(ExprPtr e) {
    // Trailers are applied in a loop, innermost first: `a.b(c)[0]` wraps `a` in the attribute,
    // then the call, then the subscript. The depth check on each new node bounds the chain.
    while (true) {
      const Token& t = peek();
      int line = t.line;
      if (t.type == TokenType::lpar) {
        next();
        auto call = std::make_unique<CallExpr>(std::move(e), line);
        arguments(*call, line);
        e = measured(std::move(call));
      } else if (t.type == TokenType::lsqb) {
        next();
        e = subscript(std::move(e), line);
        // subscript() returns its node unmeasured on both of its paths, so it is measured here.
        measure(*e);
      } else if (t.type == TokenType::dot) {
        next();
        const Token& n = peek();
        if (n.type != TokenType::name) fail_at(n.line, "expected an attribute name after '.'");
        if (n.text[0] == '_')
          fail_at(n.line, "attributes whose names begin with '_' cannot be used in templates ('" +
                              n.text + "')");
        e = measured(std::make_unique<AttributeExpr>(std::move(e), next().text, line));
      } else {
        return e;
      }
    }
  }

  // arguments -> argument (',' argument)* [','] | test comp_for
  // argument -> test | NAME '=' test | '*' test | '**' test
  void arguments(CallExpr& call, int open_line) {
    Nest nest(*this, open_line);
    Bracket bracket(*this, TokenType::lpar, open_line);
    bool keyword_seen = false;
    while (!is(TokenType::rpar)) {
      Argument arg;
      const Token& t = peek();
      if (accept(TokenType::star)) {
        // A star argument is accepted after keywords too, as in `f(a=1, *xs)`, so `keyword_seen`
        // is neither tested nor set.
        arg.kind = Argument::Kind::star;
        arg.value = test();
      } else if (accept(TokenType::double_star)) {
        arg.kind = Argument::Kind::double_star;
        arg.value = test();
        // `**d` counts as a keyword, so `f(**d, 1)` is refused.
        keyword_seen = true;
      } else if ((t.type == TokenType::name || is_keyword(t.type)) && is(TokenType::equal, 1)) {
        // The lookahead for `=` tells `f(a=1)` from `f(a)`. Reserved words were let into this
        // branch so that `f(if=1)` is reported at the word itself.
        if (t.type != TokenType::name) fail_at(t.line, "invalid syntax at '" + describe(t) + "'");
        arg.kind = Argument::Kind::keyword;
        arg.name = next().text;
        next();
        // Finds repeats among the names written in the call; the keys of a `**` argument are not
        // known while parsing.
        for (const auto& other : call.args)
          if (other.kind == Argument::Kind::keyword && other.name == arg.name)
            fail_at(t.line, "keyword argument repeated: " + arg.name);
        arg.value = test();
        keyword_seen = true;
      } else {
        int line = t.line;
        arg.value = test();
        if (is(TokenType::kw_for)) {
          arg.value = comprehension_tail(ComprehensionExpr::Kind::generator, std::move(arg.value),
                                         nullptr, line);
          // `sum(x for x in xs)` may drop the inner brackets only as the sole argument. Any
          // argument before it, or even a comma after it, is refused.
          if (!call.args.empty() || !is(TokenType::rpar))
            fail_at(line, "Generator expression must be parenthesized");
        }
        if (keyword_seen) fail_at(line, "positional argument follows keyword argument");
      }
      call.args.push_back(std::move(arg));
      if (!accept(TokenType::comma)) break;
    }
    expect_close(TokenType::rpar, TokenType::lpar, open_line);
  }

  // subscript -> test | [test] ':' [test] [':' [test]] | testlist
  ExprPtr subscript(ExprPtr object, int open_line) {
    Nest nest(*this, open_line);
    Bracket bracket(*this, TokenType::lsqb, open_line);
    ExprPtr start;
    // A comma in the index makes a tuple, so `d[1, 2]` looks up one key, the pair (1, 2).
    if (!is(TokenType::colon)) start = testlist();
    if (!accept(TokenType::colon)) {
      if (!start) unexpected();
      expect_close(TokenType::rsqb, TokenType::lsqb, open_line);
      return std::make_unique<SubscriptExpr>(std::move(object), std::move(start), open_line);
    }
    auto s = std::make_unique<SliceExpr>(std::move(object), open_line);
    s->start = std::move(start);
    // Parts left out stay null. For `x[::2]` there is no start, the second colon means no stop,
    // and the step is 2.
    if (!is(TokenType::rsqb) && !is(TokenType::colon)) s->stop = test();
    if (accept(TokenType::colon) && !is(TokenType::rsqb)) s->step = test();
    expect_close(TokenType::rsqb, TokenType::lsqb, open_line);
    return s;
  }

  // atom -> NAME | NUMBER | STRING+ | '(' ... ')' | '[' ... ']' | '{' ... '}'
  ExprPtr atom() {
    const Token& t = peek();
    int line = t.line;
    switch (t.type) {
      case TokenType::integer: {
        const Token& n = next();
        // Without a folded sign the largest literal is 9223372036854775807; the next higher one is
        // accepted only by prefix(), directly after a minus.
        if (n.integer > static_cast<std::uint64_t>(INT64_MAX))
          throw Error(ErrorKind::overflow_error, "integer literal too large for 64 bits", n.line);
        return std::make_unique<ConstantExpr>(Value::integer(static_cast<std::int64_t>(n.integer)),
                                              line);
      }
      case TokenType::floating:
        return std::make_unique<ConstantExpr>(Value::floating(next().floating), line);
      case TokenType::string:
      case TokenType::bytes: {
        bool bytes = t.type == TokenType::bytes;
        std::string text;
        // Adjacent literals join into one constant, so `'a' 'b'` is `'ab'`. All must be of the
        // first one's type.
        while (peek().type == TokenType::string || peek().type == TokenType::bytes) {
          if ((peek().type == TokenType::bytes) != bytes)
            fail_at(peek().line, "cannot mix bytes and nonbytes literals");
          text += next().text;
        }
        // Charged before the constant is created, so that program text made of many literals
        // counts toward the preparation budget.
        charge_preparation(text.size() + 64);  // the constant's object
        return std::make_unique<ConstantExpr>(
            bytes ? Value::bytes(std::move(text)) : Value::str(std::move(text)), line);
      }
      case TokenType::name:
        return std::make_unique<NameExpr>(next().text, line);
      case TokenType::kw_none:
        // The comma operator consumes the keyword first and then returns the new constant.
        return next(), std::make_unique<ConstantExpr>(Value::none(), line);
      case TokenType::kw_true:
        return next(), std::make_unique<ConstantExpr>(Value::boolean(true), line);
      case TokenType::kw_false:
        return next(), std::make_unique<ConstantExpr>(Value::boolean(false), line);
      case TokenType::kw_lambda:
        // test() catches a lambda at its own start; this case serves one that follows an operator,
        // as in `a or lambda: 1`.
        return lambda();
      case TokenType::lpar:
        return parenthesized();
      case TokenType::lsqb:
        return list_display();
      case TokenType::lbrace:
        return dict_display();
      default:
        unexpected();
    }
  }

  // '(' [testlist | test comp_for] ')'
  ExprPtr parenthesized() {
    int line = next().line;
    Nest nest(*this, line);
    Bracket bracket(*this, TokenType::lpar, line);
    // The comma makes a tuple, not the brackets: `()` is the empty tuple, `(a)` is `a` itself with
    // no node added, and `(a,)` has one item.
    if (accept(TokenType::rpar)) return std::make_unique<SequenceExpr>(ExprKind::tuple, line);
    ExprPtr first = test();
    if (is(TokenType::kw_for)) {
      ExprPtr gen =
          comprehension_tail(ComprehensionExpr::Kind::generator, std::move(first), nullptr, line);
      expect_close(TokenType::rpar, TokenType::lpar, line);
      return gen;
    }
    if (!is(TokenType::comma)) {
      expect_close(TokenType::rpar, TokenType::lpar, line);
      return first;
    }
    auto tuple = std::make_unique<SequenceExpr>(ExprKind::tuple, line);
    tuple->items.push_back(std::move(first));
    while (accept(TokenType::comma)) {
      // Only the closing bracket may follow a trailing comma, so the test is simpler than in
      // testlist().
      if (is(TokenType::rpar)) break;
      tuple->items.push_back(test());
    }
    expect_close(TokenType::rpar, TokenType::lpar, line);
    return measured(std::move(tuple));
  }

  // '[' [test (',' test)* [','] | test comp_for] ']'
  ExprPtr list_display() {
    int line = next().line;
    Nest nest(*this, line);
    Bracket bracket(*this, TokenType::lsqb, line);
    auto list = std::make_unique<SequenceExpr>(ExprKind::list, line);
    // An empty display returns at once. A comprehension below returns its own node, and the unused
    // list is freed.
    if (accept(TokenType::rsqb)) return list;
    ExprPtr first = test();
    if (is(TokenType::kw_for)) {
      ExprPtr comp =
          comprehension_tail(ComprehensionExpr::Kind::list, std::move(first), nullptr, line);
      expect_close(TokenType::rsqb, TokenType::lsqb, line);
      return comp;
    }
    list->items.push_back(std::move(first));
    while (accept(TokenType::comma)) {
      if (is(TokenType::rsqb)) break;
      list->items.push_back(test());
    }
    expect_close(TokenType::rsqb, TokenType::lsqb, line);
    return measured(std::move(list));
  }

  // '{' [test ':' test (',' test ':' test)* [','] | test ':' test comp_for] '}'
  ExprPtr dict_display() {
    int line = next().line;
    Nest nest(*this, line);
    Bracket bracket(*this, TokenType::lbrace, line);
    auto dict = std::make_unique<DictExpr>(line);
    if (accept(TokenType::rbrace)) return dict;
    if (is(TokenType::double_star))
      fail_at(line, "'**' in dict displays is not supported in templates");
    ExprPtr key = test();
    if (!accept(TokenType::colon)) {
      // `{a}`, `{a, b}` and `{a for a in b}` would be sets, which get their own message. Anything
      // else is reported as a missing colon.
      if (is(TokenType::comma) || is(TokenType::rbrace) || is(TokenType::kw_for))
        fail_at(line, "sets are not supported in templates");
      expect(TokenType::colon);
    }
    ExprPtr value = test();
    if (is(TokenType::kw_for)) {
      ExprPtr comp =
          comprehension_tail(ComprehensionExpr::Kind::dict, std::move(value), std::move(key), line);
      expect_close(TokenType::rbrace, TokenType::lbrace, line);
      return comp;
    }
    dict->items.emplace_back(std::move(key), std::move(value));
    while (accept(TokenType::comma)) {
      if (is(TokenType::rbrace)) break;
      ExprPtr k = test();
      expect(TokenType::colon);
      dict->items.emplace_back(std::move(k), test());
    }
    expect_close(TokenType::rbrace, TokenType::lbrace, line);
    return measured(std::move(dict));
  }

  // comp_for -> ('for' targets 'in' or_test ('if' or_test)*)+
  ExprPtr comprehension_tail(ComprehensionExpr::Kind kind, ExprPtr element, ExprPtr key, int line) {
    // Callers have already seen `for`, so at least one clause is read. The element is passed in
    // because it is written before the clauses that bind its names.
    auto comp = std::make_unique<ComprehensionExpr>(kind, line);
    comp->element = std::move(element);
    comp->key = std::move(key);
    while (accept(TokenType::kw_for)) {
      ComprehensionClause clause;
      clause.target = target_list();
      if (!accept(TokenType::kw_in)) fail_at(peek().line, "expected 'in' in the comprehension");
      // expression(0) stops at `if`, which test() would take as the start of a conditional
      // expression. In `x for x in xs if x` the `if` must remain for the filter.
      clause.iterable = expression(0);
      while (is(TokenType::kw_if)) {
        next();
        // Several filters may follow each other, and each stops before the next `if` or `for`. A
        // further `for` starts a new clause, kept in written order.
        clause.conditions.push_back(expression(0));
      }
      comp->clauses.push_back(std::move(clause));
    }
    return measured(std::move(comp));
  }

  Tokens toks_;
  std::size_t pos_ = 0;
  // Not owned; null while a single expression is parsed.
  const TemplateProgram* program_;
  // Blocks, brackets and recursive operators currently open, together.
  int nesting_ = 0;
  // Opening token and line of each bracket not yet closed, innermost last.
  std::vector<std::pair<TokenType, int>> open_;
  // Loop bodies around the current statement within the innermost function.
  int loops_ = 0;
  // Enclosing `def` bodies; `return` needs at least one.
  int functions_ = 0;
};

}  // namespace

Body parse_program(const TemplateProgram& program) {
  // The parser gets the same program that the tokens were made from, since output tokens refer to
  // its lines by index.
  Parser parser(block_tokens(program), &program);
  return parser.program();
}

ExprPtr parse_expression(std::string_view text, int line) {
  Tokens tokens;
  tokenize(text, line, tokens);
  Token end;
  end.type = TokenType::end;
  // The end token takes the line of the last real token, so an expression that breaks off after
  // several lines is reported where it stops. Without any tokens the starting line is used.
  end.line = tokens.empty() ? line : tokens.back().line;
  tokens.push_back(end);
  Parser parser(std::move(tokens), nullptr);
  return parser.whole_expression();
}

}  // namespace spinwatch::lang
