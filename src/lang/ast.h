#pragma once

// The syntax tree of a template program. Every node keeps the template line
// it starts on, so run-time errors can name it. Names are resolved once, at
// preparation (resolver.cpp), to a global, a local slot, or a slot of an
// enclosing function's frame.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "lang/arithmetic.h"
#include "lang/comparison.h"
#include "lang/name_key.h"
#include "lang/preparation.h"
#include "lang/value.h"

namespace spinwatch::lang {

struct Expr;
struct Stmt;
struct FunctionCode;
struct Comprehension;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Body = std::vector<StmtPtr>;

enum class ExprKind {
  constant,
  name,
  tuple,
  list,
  dict,
  unary,
  binary,
  boolean,  // and / or
  compare,
  conditional,
  call,
  attribute,
  subscript,
  slice,
  lambda,
  comprehension,
};

// Where a name lives, decided at preparation.
enum class Scope : std::uint8_t { global, local, enclosing };

// Syntax tree nodes count toward the preparation budget as they are made,
// whatever their kind (operator new sees the node's size): with the
// allocator's bookkeeping and the pointer that holds the node.
struct PreparedNode {
  static void* operator new(std::size_t size) {
    charge_preparation(size + 32);
    return ::operator new(size);
  }
  static void operator delete(void* p) noexcept { ::operator delete(p); }
};

struct Expr : PreparedNode {
  Expr(ExprKind k, int l) : kind(k), line(l) {}
  virtual ~Expr() = default;
  ExprKind kind;
  int line;
  int depth = 1;  // height of the tree below, bounded when parsing
};

struct ConstantExpr : Expr {
  ConstantExpr(Value v, int l) : Expr(ExprKind::constant, l), value(std::move(v)) {}
  Value value;
};

struct NameExpr : Expr {
  NameExpr(std::string n, int l)
      : Expr(ExprKind::name, l), name(std::move(n)), hash(hash_name(name)) {}
  NameKey key() const { return NameKey{name, hash}; }
  const std::string name;
  const std::size_t hash;  // of `name`, for global lookups
  Scope scope = Scope::global;
  int slot = 0;  // local and enclosing: the frame's slot; global: the name's
                 // number among the program's global names
  int hops = 0;  // enclosing: frames to walk up
};

// Tuple and list displays (also assignment targets).
struct SequenceExpr : Expr {
  SequenceExpr(ExprKind k, int l) : Expr(k, l) {}
  std::vector<ExprPtr> items;
};

struct DictExpr : Expr {
  explicit DictExpr(int l) : Expr(ExprKind::dict, l) {}
  std::vector<std::pair<ExprPtr, ExprPtr>> items;
};

enum class UnaryOp { neg, pos, invert, not_ };

struct UnaryExpr : Expr {
  UnaryExpr(UnaryOp o, ExprPtr e, int l) : Expr(ExprKind::unary, l), op(o), operand(std::move(e)) {}
  UnaryOp op;
  ExprPtr operand;
};

struct BinaryExpr : Expr {
  BinaryExpr(BinaryOp o, ExprPtr a, ExprPtr b, int l)
      : Expr(ExprKind::binary, l), op(o), left(std::move(a)), right(std::move(b)) {}
  BinaryOp op;
  ExprPtr left, right;
};

struct BoolExpr : Expr {
  BoolExpr(bool is_and, ExprPtr a, ExprPtr b, int l)
      : Expr(ExprKind::boolean, l), is_and(is_and), left(std::move(a)), right(std::move(b)) {}
  bool is_and;
  ExprPtr left, right;
};

// a < b <= c: operands.size() == ops.size() + 1
struct CompareExpr : Expr {
  explicit CompareExpr(int l) : Expr(ExprKind::compare, l) {}
  std::vector<CompareOp> ops;
  std::vector<ExprPtr> operands;
};

struct ConditionalExpr : Expr {
  ConditionalExpr(ExprPtr c, ExprPtr a, ExprPtr b, int l)
      : Expr(ExprKind::conditional, l),
        condition(std::move(c)),
        then(std::move(a)),
        otherwise(std::move(b)) {}
  ExprPtr condition, then, otherwise;
};

struct Argument {
  enum class Kind { positional, star, keyword, double_star } kind = Kind::positional;
  std::string name;  // keyword
  ExprPtr value;
};

struct CallExpr : Expr {
  CallExpr(ExprPtr f, int l) : Expr(ExprKind::call, l), callee(std::move(f)) {}
  ExprPtr callee;
  std::vector<Argument> args;
};

struct AttributeExpr : Expr {
  AttributeExpr(ExprPtr o, std::string n, int l)
      : Expr(ExprKind::attribute, l), object(std::move(o)), name(std::move(n)) {}
  ExprPtr object;
  std::string name;
};

struct SubscriptExpr : Expr {
  SubscriptExpr(ExprPtr o, ExprPtr i, int l)
      : Expr(ExprKind::subscript, l), object(std::move(o)), index(std::move(i)) {}
  ExprPtr object, index;
};

// object[start:stop:step]; absent parts are null.
struct SliceExpr : Expr {
  SliceExpr(ExprPtr o, int l) : Expr(ExprKind::slice, l), object(std::move(o)) {}
  ExprPtr object, start, stop, step;
};

struct LambdaExpr : Expr {
  LambdaExpr(std::unique_ptr<FunctionCode> c, int l);
  ~LambdaExpr() override;
  std::unique_ptr<FunctionCode> code;
};

struct ComprehensionClause {
  ExprPtr target;
  ExprPtr iterable;
  std::vector<ExprPtr> conditions;
};

struct ComprehensionExpr : Expr {
  enum class Kind { list, dict, generator } what;
  ComprehensionExpr(Kind w, int l) : Expr(ExprKind::comprehension, l), what(w) {}
  ExprPtr element;  // the value (dict: the value part)
  ExprPtr key;      // dict only
  std::vector<ComprehensionClause> clauses;
  int slot_count = 0;  // its own frame
};

// ---- statements ----

enum class StmtKind {
  expression,
  assign,
  augmented,
  del,
  pass,
  break_,
  continue_,
  return_,
  if_,
  for_,
  while_,
  def,
  try_,
  output,
};

struct Stmt : PreparedNode {
  Stmt(StmtKind k, int l) : kind(k), line(l) {}
  virtual ~Stmt() = default;
  StmtKind kind;
  int line;
};

struct ExpressionStmt : Stmt {
  ExpressionStmt(ExprPtr e, int l) : Stmt(StmtKind::expression, l), expr(std::move(e)) {}
  ExprPtr expr;
};

// t1 = t2 = value
struct AssignStmt : Stmt {
  explicit AssignStmt(int l) : Stmt(StmtKind::assign, l) {}
  std::vector<ExprPtr> targets;
  ExprPtr value;
};

struct AugmentedStmt : Stmt {
  AugmentedStmt(ExprPtr t, BinaryOp o, ExprPtr v, int l)
      : Stmt(StmtKind::augmented, l), target(std::move(t)), op(o), value(std::move(v)) {}
  ExprPtr target;
  BinaryOp op;
  ExprPtr value;
};

struct DelStmt : Stmt {
  explicit DelStmt(int l) : Stmt(StmtKind::del, l) {}
  std::vector<ExprPtr> targets;
};

struct SimpleStmt : Stmt {  // pass, break, continue
  SimpleStmt(StmtKind k, int l) : Stmt(k, l) {}
};

struct ReturnStmt : Stmt {
  ReturnStmt(ExprPtr v, int l) : Stmt(StmtKind::return_, l), value(std::move(v)) {}
  ExprPtr value;  // may be null
};

struct IfStmt : Stmt {
  explicit IfStmt(int l) : Stmt(StmtKind::if_, l) {}
  std::vector<std::pair<ExprPtr, Body>> branches;  // if, elif...
  Body otherwise;
};

struct ForStmt : Stmt {
  explicit ForStmt(int l) : Stmt(StmtKind::for_, l) {}
  ExprPtr target, iterable;
  Body body, otherwise;
};

struct WhileStmt : Stmt {
  explicit WhileStmt(int l) : Stmt(StmtKind::while_, l) {}
  ExprPtr condition;
  Body body, otherwise;
};

// The code of a `def` or `lambda`.
struct FunctionCode {
  std::string name;      // "<lambda>" for lambdas
  std::string qualname;  // "mk.<locals>.inner", as errors and repr() name it (set by the resolver)
  int line = 0;
  std::vector<std::string> params;
  std::vector<ExprPtr> defaults;  // for the last defaults.size() params
  Body body;                      // def
  ExprPtr expression;             // lambda
  int slot_count = 0;             // params take slots 0..params.size()-1
  std::vector<std::string> slot_names;
};

struct DefStmt : Stmt {
  DefStmt(std::unique_ptr<FunctionCode> c, int l) : Stmt(StmtKind::def, l), code(std::move(c)) {}
  std::unique_ptr<FunctionCode> code;
  ExprPtr target;  // a NameExpr for the function's name
};

struct ExceptHandler {
  int line = 0;
  std::vector<std::string> names;  // empty: bare `except:`
  ExprPtr as;                      // NameExpr or null
  Body body;
};

struct TryStmt : Stmt {
  explicit TryStmt(int l) : Stmt(StmtKind::try_, l) {}
  Body body;
  std::vector<ExceptHandler> handlers;
  Body otherwise;
  Body finally;
  bool has_finally = false;
};

struct OutputPart {
  enum class Kind { text, escaped, raw } kind = Kind::text;
  std::string text;  // literal text
  ExprPtr expr;      // escaped / raw
};

struct OutputStmt : Stmt {
  explicit OutputStmt(int l) : Stmt(StmtKind::output, l) {}
  std::vector<OutputPart> parts;
};

// ---- walking ----

// `T`, const when `Node` is: the children of a const node are const.
template <class Node, class T>
using Like = std::conditional_t<std::is_const_v<Node>, const T, T>;

// Calls `visit` with each direct child expression of `e`, in source order:
// operands, items, a call's callee and arguments, a lambda's defaults and
// body, a comprehension's element, key and clauses. Absent parts (a slice
// without a stop) are skipped. Passes that treat some kinds apart (the
// resolver with lambdas) check for them before walking.
template <class E, class Visit>
requires std::is_same_v<std::remove_const_t<E>, Expr>
void for_each_child(E& e, Visit&& visit) {
  auto take = [&visit](const ExprPtr& child) {
    if (child) visit(static_cast<Like<E, Expr>&>(*child));
  };
  switch (e.kind) {
    case ExprKind::constant:
    case ExprKind::name:
      return;
    case ExprKind::tuple:
    case ExprKind::list:
      for (const auto& item : static_cast<Like<E, SequenceExpr>&>(e).items) take(item);
      return;
    case ExprKind::dict:
      for (const auto& [key, value] : static_cast<Like<E, DictExpr>&>(e).items) {
        take(key);
        take(value);
      }
      return;
    case ExprKind::unary:
      take(static_cast<Like<E, UnaryExpr>&>(e).operand);
      return;
    case ExprKind::binary: {
      auto& b = static_cast<Like<E, BinaryExpr>&>(e);
      take(b.left);
      take(b.right);
      return;
    }
    case ExprKind::boolean: {
      auto& b = static_cast<Like<E, BoolExpr>&>(e);
      take(b.left);
      take(b.right);
      return;
    }
    case ExprKind::compare:
      for (const auto& operand : static_cast<Like<E, CompareExpr>&>(e).operands) take(operand);
      return;
    case ExprKind::conditional: {
      auto& c = static_cast<Like<E, ConditionalExpr>&>(e);
      take(c.condition);
      take(c.then);
      take(c.otherwise);
      return;
    }
    case ExprKind::call: {
      auto& c = static_cast<Like<E, CallExpr>&>(e);
      take(c.callee);
      for (const auto& a : c.args) take(a.value);
      return;
    }
    case ExprKind::attribute:
      take(static_cast<Like<E, AttributeExpr>&>(e).object);
      return;
    case ExprKind::subscript: {
      auto& s = static_cast<Like<E, SubscriptExpr>&>(e);
      take(s.object);
      take(s.index);
      return;
    }
    case ExprKind::slice: {
      auto& s = static_cast<Like<E, SliceExpr>&>(e);
      take(s.object);
      take(s.start);
      take(s.stop);
      take(s.step);
      return;
    }
    case ExprKind::lambda: {
      const FunctionCode& code = *static_cast<Like<E, LambdaExpr>&>(e).code;
      for (const auto& d : code.defaults) take(d);
      take(code.expression);
      return;
    }
    case ExprKind::comprehension: {
      auto& c = static_cast<Like<E, ComprehensionExpr>&>(e);
      take(c.element);
      take(c.key);
      for (const auto& clause : c.clauses) {
        take(clause.target);
        take(clause.iterable);
        for (const auto& condition : clause.conditions) take(condition);
      }
      return;
    }
  }
}

// Calls, for each direct child of `s` in source order, `expr` with an
// expression it evaluates, `target` with an expression it binds (assignment,
// augmented, `del` and `for` targets, `except ... as` names, a def's name)
// and `body` with a block it holds. A def's defaults and body are its
// children too: passes that keep a function's scope apart check for def
// before walking.
template <class S, class OnExpr, class OnTarget, class OnBody>
requires std::is_same_v<std::remove_const_t<S>, Stmt>
void for_each_child(S& s, OnExpr&& expr, OnTarget&& target, OnBody&& body) {
  auto value = [&expr](const ExprPtr& child) {
    if (child) expr(static_cast<Like<S, Expr>&>(*child));
  };
  auto bound = [&target](const ExprPtr& child) {
    if (child) target(static_cast<Like<S, Expr>&>(*child));
  };
  switch (s.kind) {
    case StmtKind::expression:
      value(static_cast<Like<S, ExpressionStmt>&>(s).expr);
      return;
    case StmtKind::assign: {
      auto& a = static_cast<Like<S, AssignStmt>&>(s);
      value(a.value);
      for (const auto& t : a.targets) bound(t);
      return;
    }
    case StmtKind::augmented: {
      auto& a = static_cast<Like<S, AugmentedStmt>&>(s);
      bound(a.target);
      value(a.value);
      return;
    }
    case StmtKind::del:
      for (const auto& t : static_cast<Like<S, DelStmt>&>(s).targets) bound(t);
      return;
    case StmtKind::pass:
    case StmtKind::break_:
    case StmtKind::continue_:
      return;
    case StmtKind::return_:
      value(static_cast<Like<S, ReturnStmt>&>(s).value);
      return;
    case StmtKind::if_: {
      auto& i = static_cast<Like<S, IfStmt>&>(s);
      for (auto& [condition, branch] : i.branches) {
        value(condition);
        body(branch);
      }
      body(i.otherwise);
      return;
    }
    case StmtKind::for_: {
      auto& f = static_cast<Like<S, ForStmt>&>(s);
      value(f.iterable);
      bound(f.target);
      body(f.body);
      body(f.otherwise);
      return;
    }
    case StmtKind::while_: {
      auto& w = static_cast<Like<S, WhileStmt>&>(s);
      value(w.condition);
      body(w.body);
      body(w.otherwise);
      return;
    }
    case StmtKind::def: {
      auto& d = static_cast<Like<S, DefStmt>&>(s);
      Like<S, FunctionCode>& code = *d.code;
      for (const auto& v : code.defaults) value(v);
      bound(d.target);
      body(code.body);
      return;
    }
    case StmtKind::try_: {
      auto& t = static_cast<Like<S, TryStmt>&>(s);
      body(t.body);
      for (auto& h : t.handlers) {
        bound(h.as);
        body(h.body);
      }
      body(t.otherwise);
      body(t.finally);
      return;
    }
    case StmtKind::output:
      for (const auto& part : static_cast<Like<S, OutputStmt>&>(s).parts) value(part.expr);
      return;
  }
}

inline LambdaExpr::LambdaExpr(std::unique_ptr<FunctionCode> c, int l)
    : Expr(ExprKind::lambda, l), code(std::move(c)) {}
inline LambdaExpr::~LambdaExpr() = default;

}  // namespace spinwatch::lang
