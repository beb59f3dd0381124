#pragma once

// The syntax tree of a template program. Every node keeps the template line
// it starts on, so run-time errors can name it. Names are resolved once, at
// preparation (resolver.cpp), to a global, a local slot, or a slot of an
// enclosing function's frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lang/name_key.h"
#include "lang/ops.h"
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

struct Expr {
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
  int slot = 0;  // local and enclosing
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

struct Stmt {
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
  std::string name;  // "<lambda>" for lambdas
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

inline LambdaExpr::LambdaExpr(std::unique_ptr<FunctionCode> c, int l)
    : Expr(ExprKind::lambda, l), code(std::move(c)) {}
inline LambdaExpr::~LambdaExpr() = default;

}  // namespace spinwatch::lang
