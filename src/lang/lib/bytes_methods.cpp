// The methods of bytes.
#include "lang/lib/bytes_methods.h"

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/lib/arguments.h"
#include "lang/lib/codecs.h"

namespace spinwatch::lang::lib {
namespace {

// None is refused like other values that are not str, not treated as absent; the message then says
// None instead of a type name.
Value bytes_decode(CallContext& ctx, const Value& self, Args& args) {
  auto a = keyword_arguments(args, {.name = "decode", .names = {"encoding", "errors"}});
  auto text = [](const Value* v, const char* what, const char* fallback) -> std::string {
    if (!v) return fallback;
    if (!v->is_str())
      type_error(fmt::format("decode() argument '{}' must be str, not {}", what,
                             v->is_none() ? "None" : type_name(*v)));
    return v->as_str();
  };
  // Charged by length before decoding starts, so long input is paid for first. The extra one makes
  // empty bytes cost a step too.
  ctx.step(static_cast<std::int64_t>(self.as_bytes().size()) + 1);
  return Value::str(decode_bytes(self.as_bytes(), text(a[0], "encoding", "utf-8"),
                                 text(a[1], "errors", "strict")));
}

}  // namespace

std::span<const MethodEntry> bytes_methods() {
  static constexpr MethodEntry kTable[] = {
      {"decode", bytes_decode},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
