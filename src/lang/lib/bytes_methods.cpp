// The methods of bytes, and decoding bytes to text.
#include "lang/lib/bytes_methods.h"

#include <fmt/format.h>

#include "lang/error.h"
#include "lang/lib/arguments.h"
#include "lang/utf8_decoding.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

std::string normalized(std::string_view name) {
  std::string out;
  for (char ch : name)
    out += ch == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

Value bytes_decode(CallContext& ctx, const Value& self, Args& args) {
  auto a = keyword_arguments(args, {.name = "decode", .names = {"encoding", "errors"}});
  auto text = [](const Value* v, const char* what, const char* fallback) -> std::string {
    if (!v) return fallback;
    if (!v->is_str())
      type_error(fmt::format("decode() argument '{}' must be str, not {}", what, type_name(*v)));
    return v->as_str();
  };
  ctx.step(static_cast<std::int64_t>(self.as_bytes().size()) + 1);
  return Value::str(decode_bytes(self.as_bytes(), text(a[0], "encoding", "utf-8"),
                                 text(a[1], "errors", "strict")));
}

}  // namespace

std::string decode_bytes(std::string_view data, std::string_view encoding,
                         std::string_view errors) {
  std::string codec = normalized(encoding);
  std::string out;
  auto handle = [&](const std::string& codec_name, std::size_t start, std::size_t end,
                    const std::string& reason) {
    if (errors == "replace") {
      out += "\xEF\xBF\xBD";
      return;
    }
    if (errors == "ignore") return;
    if (errors != "strict")
      raise(ErrorKind::lookup_error, fmt::format("unknown error handler name '{}'", errors));
    std::string where = end - start == 1
                            ? fmt::format("byte 0x{:02x} in position {}",
                                          static_cast<unsigned char>(data[start]), start)
                            : fmt::format("bytes in position {}-{}", start, end - 1);
    raise(ErrorKind::unicode_decode_error,
          fmt::format("'{}' codec can't decode {}: {}", codec_name, where, reason));
  };
  if (codec == "utf-8" || codec == "utf8" || codec == "u8") {
    if (errors == "strict") return decode_utf8_strict(data);
    for (std::size_t i = 0; i < data.size();) {
      if (static_cast<unsigned char>(data[i]) < 0x80) {
        out += data[i++];
        continue;
      }
      std::size_t subpart = 1;
      std::size_t length = text::utf8_sequence_length(data, i, subpart);
      if (length) {
        out.append(data.substr(i, length));
        i += length;
      } else {
        handle("utf-8", i, i + subpart, "invalid data");
        i += subpart;
      }
    }
    return out;
  }
  bool ascii = codec == "ascii" || codec == "us-ascii";
  if (!ascii && codec != "latin-1" && codec != "latin1" && codec != "iso-8859-1" && codec != "l1")
    raise(ErrorKind::lookup_error, fmt::format("unknown encoding: {}", encoding));
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (ascii && b >= 0x80)
      handle("ascii", i, i + 1, "ordinal not in range(128)");
    else
      text::append_utf8(out, b);
  }
  return out;
}

std::span<const MethodEntry> bytes_methods() {
  static constexpr MethodEntry kTable[] = {
      {"decode", bytes_decode},
  };
  return kTable;
}

}  // namespace spinwatch::lang::lib
