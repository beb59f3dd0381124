/*
 * Builds the functions through which a template reads and changes its own environment, and sets
 * them there. The stateless ones come from one shared table, while `rebase` is made anew for each
 * render because it writes into that render's RebaseRequest. finish_rebase() later turns the
 * request into an error. Each function checks its own arguments before it touches the environment
 * or the request.
 */
#include "template/render_names.h"

#include <string_view>

#include "lang/error.h"
#include "lang/native.h"
#include "lang/text_form.h"
#include "template/template.h"

namespace spinwatch::template_ {
namespace {

using lang::Args;
using lang::CallContext;
using lang::Value;

std::string count_text(std::size_t n, const char* one) {
  // For "argument", 1 gives "1 argument" and 2 gives "2 arguments".
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// The engine's names take their arguments by position, like the mapping
// operations they stand for.
void expect_positional(std::string_view function, const Args& args, std::size_t least,
                       std::size_t most) {
  std::string name(function);
  // Keywords are refused before the count is checked, so get(name='x') hears about its keyword and
  // not about 0 arguments.
  if (!args.keywords.empty()) lang::type_error(name + "() takes no keyword arguments");
  std::size_t given = args.positional.size();
  if (given < least) {
    lang::type_error(name + " expected at least " + count_text(least, "argument") + ", got " +
                     std::to_string(given));
  }
  if (given > most) {
    lang::type_error(name + " expected at most " + count_text(most, "argument") + ", got " +
                     std::to_string(given));
  }
}

// The reference comes from `name` itself, so use it only while that value lives.
const std::string& name_argument(std::string_view function, const Value& name) {
  if (!name.is_str()) {
    lang::type_error(std::string(function) + "() needs a name as a str, not '" +
                     std::string(lang::type_name(name)) + "'");
  }
  return name.as_str();
}

// None also stands for a call without a name, as template_name() returns it then.
bool names_no_template(const Value& name) {
  return name.is_none() || (name.is_str() && name.as_str().empty());
}

// The template search path is always empty, so every lookup fails.
// `line` is 0 inside a call, where the evaluator adds the line of the call.
[[noreturn]] void fail_template_lookup(const Value& name, int line = 0) {
  // Only None and the empty str count as missing. A name of another type, such as 5, gets the
  // lookup error with its repr.
  if (names_no_template(name)) throw TemplateError("No template specified.");
  throw lang::Error(lang::ErrorKind::template_lookup_error,
                    "Template " + lang::repr(name) +
                        " not found. Empty template lookup path. Configure a template lookup path.",
                    line);
}

// `include(name, **values)` and `rebase(name, **values)`: the name by position.
Value template_name(std::string_view function, const Args& args) {
  // Keywords are not checked, since they are values for the template. include('a', 'b') fails here
  // with a count of 2.
  if (args.positional.size() > 1) {
    lang::type_error(std::string(function) + "() takes from 0 to 1 positional arguments but " +
                     std::to_string(args.positional.size()) + " were given");
  }
  return args.positional.empty() ? Value::none() : args.positional.front();
}

// The stateless names are made once per process and shared by every render
// (only `rebase` keeps something of its render).
const std::vector<std::pair<std::string, Value>>& shared_names() {
  // Sharing works because these functions reach the environment through the CallContext of each
  // call and capture nothing.
  static const std::vector<std::pair<std::string, Value>> names = {
      {"get", lang::native_function("get",
                                    [](CallContext& context, Args& args) {
                                      expect_positional("get", args, 1, 2);
                                      const Value* found = context.globals().find(
                                          name_argument("get", args.positional[0]));
                                      // The test is on the pointer, not on the value: a name
                                      // defined as None returns None, not the default.
                                      if (found) return *found;
                                      return args.positional.size() > 1 ? args.positional[1]
                                                                        : Value::none();
                                    })},
      {"setdefault", lang::native_function("setdefault",
                                           [](CallContext& context, Args& args) {
                                             expect_positional("setdefault", args, 1, 2);
                                             const std::string& name =
                                                 name_argument("setdefault", args.positional[0]);
                                             lang::Namespace& globals = context.globals();
                                             // With `n` already 7, setdefault('n', 3) leaves it
                                             // and returns 7. The value is read back from the
                                             // environment in both cases.
                                             if (!globals.contains(name)) {
                                               globals.set(name, args.positional.size() > 1
                                                                     ? args.positional[1]
                                                                     : Value::none());
                                             }
                                             return *globals.find(name);
                                           })},
      {"defined", lang::native_function("defined",
                                        [](CallContext& context, Args& args) {
                                          expect_positional("defined", args, 1, 1);
                                          // A name whose value is None still counts as defined.
                                          return Value::boolean(context.globals().contains(
                                              name_argument("defined", args.positional[0])));
                                        })},
      {"include", lang::native_function("include",
                                        [](CallContext&, Args& args) -> Value {
                                          // The lambda spells out its return type because it has
                                          // no return statement to deduce Value from.
                                          fail_template_lookup(template_name("include", args));
                                        })},
  };
  return names;
}

}  // namespace

void define_render_names(lang::Namespace& env, RebaseRequest& rebase) {
  for (const auto& [name, function] : shared_names()) env.set(name, function);
  env.set("rebase", lang::native_function("rebase", [&rebase](CallContext& context, Args& args) {
            // The name is checked first, so a call with too many arguments fails before it changes
            // an earlier request.
            Value name = template_name("rebase", args);
            rebase.requested = true;
            rebase.name = name;
            // Assigned, not merged: the values of an earlier `rebase` call are dropped.
            rebase.values = args.keywords;
            // Kept because finish_rebase() runs outside the call, where the line would otherwise
            // be unknown.
            rebase.line = context.line();
            return Value::none();
          }));
}

void finish_rebase(const RebaseRequest& rebase) { fail_template_lookup(rebase.name, rebase.line); }

}  // namespace spinwatch::template_
