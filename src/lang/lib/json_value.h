#pragma once
// json(value): JSON text exactly as CPython's json.dumps(value,
// ensure_ascii=False) writes it.
#include <string>

#include "lang/native.h"

namespace spinwatch::lang::lib {

std::string json_text(CallContext& ctx, const Value& value);

}  // namespace spinwatch::lang::lib
