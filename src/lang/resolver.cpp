/*
 * Walks the tree and writes into each name whether it is local, enclosing or global, with the slot
 * and hops that locate it. Scopes live on the C++ stack during the walk, each linked to the one
 * around it; a null scope means the top level. A function's bindings are collected before its body
 * is walked, so a use that stands before the assignment already gets the local slot.
 */
#include "lang/resolver.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace spinwatch::lang {
namespace {

struct ScopeInfo {
  ScopeInfo* parent = nullptr;  // null for the top level
  std::unordered_map<std::string, int> slots;
  std::vector<std::string>* names = nullptr;
  // What the qualified names of functions made here start with: "" at the
  // top level, "mk.<locals>." in a function, "<listcomp>." in a comprehension.
  std::string prefix;

  // Slots are numbered in order of first binding, and a repeated name keeps its slot: binding a,
  // b, a gives 0, 1, 0. `names` receives each name once, in slot order.
  int bind(const std::string& name) {
    auto [it, fresh] = slots.emplace(name, static_cast<int>(slots.size()));
    if (fresh && names) names->push_back(name);
    return it->second;
  }
};

// Names bound by targets: plain names, and names inside tuple/list targets.
void bind_target(ScopeInfo& scope, const Expr& target) {
  // Targets of other kinds bind no name and are passed over.
  if (target.kind == ExprKind::name) {
    scope.bind(static_cast<const NameExpr&>(target).name);
  } else if (target.kind == ExprKind::tuple || target.kind == ExprKind::list) {
    for (const auto& item : static_cast<const SequenceExpr&>(target).items)
      bind_target(scope, *item);
  }
}

// Collects the names a function body binds (not inside nested functions or
// comprehensions, which have scopes of their own).
void collect_bindings(ScopeInfo& scope, const Body& body) {
  for (const auto& stmt : body) {
    if (stmt->kind == StmtKind::def) {
      scope.bind(static_cast<const DefStmt&>(*stmt).code->name);
      continue;
    }
    for_each_child(
        std::as_const(*stmt), [](const Expr&) {},
        [&scope](const Expr& target) { bind_target(scope, target); },
        [&scope](const Body& inner) { collect_bindings(scope, inner); });
  }
}

class Resolver {
 public:
  int global_count() const { return static_cast<int>(globals_.size()); }

  void body(Body& b, ScopeInfo* scope) {
    for (auto& s : b) statement(*s, scope);
  }

  // Lambdas and comprehensions open a scope of their own; other expressions pass the current scope
  // on to their children.
  void expression(Expr& e, ScopeInfo* scope) {
    switch (e.kind) {
      case ExprKind::name:
        return name(static_cast<NameExpr&>(e), scope);
      case ExprKind::lambda:
        return function(*static_cast<LambdaExpr&>(e).code, scope);
      case ExprKind::comprehension:
        return comprehension(static_cast<ComprehensionExpr&>(e), scope);
      default:
        for_each_child(e, [this, scope](Expr& child) { expression(child, scope); });
    }
  }

 private:
  void statement(Stmt& s, ScopeInfo* scope) {
    if (s.kind == StmtKind::def) {
      auto& d = static_cast<DefStmt&>(s);
      function(*d.code, scope);
      expression(*d.target, scope);
      return;
    }
    auto walk = [this, scope](Expr& e) { expression(e, scope); };
    for_each_child(s, walk, walk, [this, scope](Body& b) { body(b, scope); });
  }

  // Searches from the innermost scope outward, counting the scopes left behind. If f binds x and a
  // function g inside f reads it, g misses and f matches, giving `enclosing` with hops 1. A
  // comprehension in between adds a hop too.
  void name(NameExpr& n, ScopeInfo* scope) {
    int hops = 0;
    for (ScopeInfo* s = scope; s; s = s->parent, ++hops) {
      auto it = s->slots.find(n.name);
      if (it != s->slots.end()) {
        n.scope = hops == 0 ? Scope::local : Scope::enclosing;
        n.slot = it->second;
        n.hops = hops;
        return;
      }
    }
    n.scope = Scope::global;
    // emplace leaves an existing entry alone, so later uses of a global get its first number.
    n.slot = globals_.emplace(n.name, static_cast<int>(globals_.size())).first->second;
  }

  static std::string prefix(const ScopeInfo* scope) { return scope ? scope->prefix : ""; }

  void function(FunctionCode& code, ScopeInfo* scope) {
    // Defaults are resolved in the surrounding scope and cannot see the parameters: in `def f(a,
    // b=a)` the default `a` is looked up outside f.
    for (auto& d : code.defaults) expression(*d, scope);
    code.qualname = prefix(scope) + code.name;
    ScopeInfo inner;
    inner.parent = scope;
    inner.prefix = code.qualname + ".<locals>.";
    inner.names = &code.slot_names;
    // Parameters are bound before anything else, so with distinct names parameter i has slot i.
    for (const auto& p : code.params) inner.bind(p);
    if (code.expression) {
      expression(*code.expression, &inner);
    } else {
      collect_bindings(inner, code.body);
      body(code.body, &inner);
    }
    code.slot_count = static_cast<int>(inner.slots.size());
  }

  void comprehension(ComprehensionExpr& c, ScopeInfo* scope) {
    // The first sequence is evaluated where the comprehension stands.
    expression(*c.clauses.front().iterable, scope);
    ScopeInfo inner;
    inner.parent = scope;
    inner.prefix = prefix(scope) + (c.what == ComprehensionExpr::Kind::list   ? "<listcomp>."
                                    : c.what == ComprehensionExpr::Kind::dict ? "<dictcomp>."
                                                                              : "<genexpr>.");
    // Targets of all clauses are bound before the later sequences are resolved: in `[y for x in a
    // for y in y]` the last y is the comprehension's own variable, not an outer one.
    for (auto& clause : c.clauses) bind_target(inner, *clause.target);
    for (std::size_t i = 0; i < c.clauses.size(); ++i) {
      auto& clause = c.clauses[i];
      if (i > 0) expression(*clause.iterable, &inner);
      expression(*clause.target, &inner);
      for (auto& cond : clause.conditions) expression(*cond, &inner);
    }
    if (c.key) expression(*c.key, &inner);
    expression(*c.element, &inner);
    c.slot_count = static_cast<int>(inner.slots.size());
  }

  std::unordered_map<std::string, int> globals_;
};

}  // namespace

int resolve_program(Body& body) {
  Resolver resolver;
  resolver.body(body, nullptr);
  return resolver.global_count();
}

int resolve_expression(Expr& expr) {
  Resolver resolver;
  resolver.expression(expr, nullptr);
  return resolver.global_count();
}

}  // namespace spinwatch::lang
