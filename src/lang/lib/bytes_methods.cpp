// The methods of bytes, and decoding bytes to text.
#include <fmt/format.h>

#include "lang/error.h"
#include "lang/lib/arguments.h"
#include "lang/lib/library_parts.h"
#include "lang/lib/utf8.h"
#include "lang/ops.h"

namespace spinwatch::lang::lib {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0; `subpart` gets how many
// bytes form the longest start of a valid sequence there (at least 1), which
// one replacement character stands for.
std::size_t utf8_sequence(std::string_view data, std::size_t i, std::size_t& subpart) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  unsigned char b = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF)
    length = 2;
  else if (b == 0xE0)
    length = 3, low = 0xA0;
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    length = 3;
  else if (b == 0xED)
    length = 3, high = 0x9F;
  else if (b == 0xF0)
    length = 4, low = 0x90;
  else if (b >= 0xF1 && b <= 0xF3)
    length = 4;
  else if (b == 0xF4)
    length = 4, high = 0x8F;
  subpart = 1;
  if (length == 0) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= data.size()) return 0;
    unsigned char c = byte(i + k);
    unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return 0;
    subpart = k + 1;
  }
  return length;
}

std::string normalized(std::string_view name) {
  std::string out;
  for (char ch : name)
    out += ch == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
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
      raise("LookupError", fmt::format("unknown error handler name '{}'", errors));
    std::string where = end - start == 1
                            ? fmt::format("byte 0x{:02x} in position {}",
                                          static_cast<unsigned char>(data[start]), start)
                            : fmt::format("bytes in position {}-{}", start, end - 1);
    raise("UnicodeDecodeError",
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
      std::size_t length = utf8_sequence(data, i, subpart);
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
    raise("LookupError", fmt::format("unknown encoding: {}", encoding));
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (ascii && b >= 0x80)
      handle("ascii", i, i + 1, "ordinal not in range(128)");
    else
      append_utf8(out, b);
  }
  return out;
}

void install_bytes_methods(Registry& registry) {
  registry.add_method(Kind::bytes, "decode", [](CallContext& ctx, const Value& self, Args& args) {
    auto a = keyword_arguments(args, {"decode", {"encoding", "errors"}});
    auto text = [](const Value* v, const char* what, const char* fallback) -> std::string {
      if (!v) return fallback;
      if (!v->is_str())
        type_error(fmt::format("decode() argument '{}' must be str, not {}", what, type_name(*v)));
      return v->as_str();
    };
    ctx.step(static_cast<std::int64_t>(self.as_bytes().size()) + 1);
    return Value::str(decode_bytes(self.as_bytes(), text(a[0], "encoding", "utf-8"),
                                   text(a[1], "errors", "strict")));
  });
}

}  // namespace spinwatch::lang::lib
