#include "lang/resolver.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace spinwatch::lang {
namespace {

struct ScopeInfo {
  ScopeInfo* parent = nullptr;  // null for the top level
  std::unordered_map<std::string, int> slots;
  std::vector<std::string>* names = nullptr;

  int bind(const std::string& name) {
    auto [it, fresh] = slots.emplace(name, static_cast<int>(slots.size()));
    if (fresh && names) names->push_back(name);
    return it->second;
  }
};

// Names bound by targets: plain names, and names inside tuple/list targets.
void bind_target(ScopeInfo& scope, const Expr& target) {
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
    switch (stmt->kind) {
      case StmtKind::assign:
        for (const auto& t : static_cast<const AssignStmt&>(*stmt).targets) bind_target(scope, *t);
        break;
      case StmtKind::augmented:
        bind_target(scope, *static_cast<const AugmentedStmt&>(*stmt).target);
        break;
      case StmtKind::del:
        for (const auto& t : static_cast<const DelStmt&>(*stmt).targets) bind_target(scope, *t);
        break;
      case StmtKind::for_: {
        const auto& s = static_cast<const ForStmt&>(*stmt);
        bind_target(scope, *s.target);
        collect_bindings(scope, s.body);
        collect_bindings(scope, s.otherwise);
        break;
      }
      case StmtKind::while_: {
        const auto& s = static_cast<const WhileStmt&>(*stmt);
        collect_bindings(scope, s.body);
        collect_bindings(scope, s.otherwise);
        break;
      }
      case StmtKind::if_: {
        const auto& s = static_cast<const IfStmt&>(*stmt);
        for (const auto& [cond, body] : s.branches) collect_bindings(scope, body);
        collect_bindings(scope, s.otherwise);
        break;
      }
      case StmtKind::def:
        scope.bind(static_cast<const DefStmt&>(*stmt).code->name);
        break;
      case StmtKind::try_: {
        const auto& s = static_cast<const TryStmt&>(*stmt);
        collect_bindings(scope, s.body);
        for (const auto& h : s.handlers) {
          if (h.as) bind_target(scope, *h.as);
          collect_bindings(scope, h.body);
        }
        collect_bindings(scope, s.otherwise);
        collect_bindings(scope, s.finally);
        break;
      }
      default:
        break;
    }
  }
}

class Resolver {
 public:
  void body(Body& b, ScopeInfo* scope) {
    for (auto& s : b) statement(*s, scope);
  }

  void expression(Expr& e, ScopeInfo* scope) {
    switch (e.kind) {
      case ExprKind::constant:
        return;
      case ExprKind::name:
        return name(static_cast<NameExpr&>(e), scope);
      case ExprKind::tuple:
      case ExprKind::list:
        for (auto& item : static_cast<SequenceExpr&>(e).items) expression(*item, scope);
        return;
      case ExprKind::dict:
        for (auto& [k, v] : static_cast<DictExpr&>(e).items) {
          expression(*k, scope);
          expression(*v, scope);
        }
        return;
      case ExprKind::unary:
        return expression(*static_cast<UnaryExpr&>(e).operand, scope);
      case ExprKind::binary: {
        auto& b = static_cast<BinaryExpr&>(e);
        expression(*b.left, scope);
        expression(*b.right, scope);
        return;
      }
      case ExprKind::boolean: {
        auto& b = static_cast<BoolExpr&>(e);
        expression(*b.left, scope);
        expression(*b.right, scope);
        return;
      }
      case ExprKind::compare:
        for (auto& o : static_cast<CompareExpr&>(e).operands) expression(*o, scope);
        return;
      case ExprKind::conditional: {
        auto& c = static_cast<ConditionalExpr&>(e);
        expression(*c.condition, scope);
        expression(*c.then, scope);
        expression(*c.otherwise, scope);
        return;
      }
      case ExprKind::call: {
        auto& c = static_cast<CallExpr&>(e);
        expression(*c.callee, scope);
        for (auto& a : c.args) expression(*a.value, scope);
        return;
      }
      case ExprKind::attribute:
        return expression(*static_cast<AttributeExpr&>(e).object, scope);
      case ExprKind::subscript: {
        auto& s = static_cast<SubscriptExpr&>(e);
        expression(*s.object, scope);
        expression(*s.index, scope);
        return;
      }
      case ExprKind::slice: {
        auto& s = static_cast<SliceExpr&>(e);
        expression(*s.object, scope);
        if (s.start) expression(*s.start, scope);
        if (s.stop) expression(*s.stop, scope);
        if (s.step) expression(*s.step, scope);
        return;
      }
      case ExprKind::lambda:
        return function(*static_cast<LambdaExpr&>(e).code, scope);
      case ExprKind::comprehension:
        return comprehension(static_cast<ComprehensionExpr&>(e), scope);
    }
  }

 private:
  void statement(Stmt& s, ScopeInfo* scope) {
    switch (s.kind) {
      case StmtKind::expression:
        return expression(*static_cast<ExpressionStmt&>(s).expr, scope);
      case StmtKind::assign: {
        auto& a = static_cast<AssignStmt&>(s);
        expression(*a.value, scope);
        for (auto& t : a.targets) expression(*t, scope);
        return;
      }
      case StmtKind::augmented: {
        auto& a = static_cast<AugmentedStmt&>(s);
        expression(*a.target, scope);
        expression(*a.value, scope);
        return;
      }
      case StmtKind::del:
        for (auto& t : static_cast<DelStmt&>(s).targets) expression(*t, scope);
        return;
      case StmtKind::return_: {
        auto& r = static_cast<ReturnStmt&>(s);
        if (r.value) expression(*r.value, scope);
        return;
      }
      case StmtKind::if_: {
        auto& i = static_cast<IfStmt&>(s);
        for (auto& [cond, b] : i.branches) {
          expression(*cond, scope);
          body(b, scope);
        }
        body(i.otherwise, scope);
        return;
      }
      case StmtKind::for_: {
        auto& f = static_cast<ForStmt&>(s);
        expression(*f.iterable, scope);
        expression(*f.target, scope);
        body(f.body, scope);
        body(f.otherwise, scope);
        return;
      }
      case StmtKind::while_: {
        auto& w = static_cast<WhileStmt&>(s);
        expression(*w.condition, scope);
        body(w.body, scope);
        body(w.otherwise, scope);
        return;
      }
      case StmtKind::def: {
        auto& d = static_cast<DefStmt&>(s);
        function(*d.code, scope);
        expression(*d.target, scope);
        return;
      }
      case StmtKind::try_: {
        auto& t = static_cast<TryStmt&>(s);
        body(t.body, scope);
        for (auto& h : t.handlers) {
          if (h.as) expression(*h.as, scope);
          body(h.body, scope);
        }
        body(t.otherwise, scope);
        body(t.finally, scope);
        return;
      }
      case StmtKind::output:
        for (auto& part : static_cast<OutputStmt&>(s).parts)
          if (part.expr) expression(*part.expr, scope);
        return;
      default:
        return;
    }
  }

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
  }

  void function(FunctionCode& code, ScopeInfo* scope) {
    for (auto& d : code.defaults) expression(*d, scope);
    ScopeInfo inner;
    inner.parent = scope;
    inner.names = &code.slot_names;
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
};

}  // namespace

void resolve_program(Body& body) { Resolver().body(body, nullptr); }
void resolve_expression(Expr& expr) { Resolver().expression(expr, nullptr); }

}  // namespace spinwatch::lang
