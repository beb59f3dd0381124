#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lang/namespace.h"
#include "lang/value.h"

namespace spinwatch::template_ {

// What a render's `rebase` calls asked for; the last call wins.
struct RebaseRequest {
  bool requested = false;
  lang::Value name;
  std::vector<std::pair<std::string, lang::Value>> values;
  int line = 0;  // of the last call, which the failure names
};

// Defines the engine's five names in a render's environment, replacing any
// values of the same names:
//   get(name[, default])      the value of `name`, else `default` (None)
//   setdefault(name[, value]) defines `name` as `value` (None) unless defined;
//                             returns its value
//   defined(name)             whether the environment holds `name`
//   include(name, **values)   renders the named template here; fails, as the
//                             template lookup path is always empty
//   rebase(name, **values)    records into `rebase`, for finish_rebase()
// `rebase` must outlive the render.
void define_render_names(lang::Namespace& env, RebaseRequest& rebase);

// Wraps the render's output in the recorded template, as `include` with the
// recorded values and `base` (the output so far). Like `include`, this always
// fails: TemplateError("No template specified.") for a missing name, else the
// lookup error.
[[noreturn]] void finish_rebase(const RebaseRequest& rebase);

}  // namespace spinwatch::template_
