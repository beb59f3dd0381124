/*
 * Writes strings and doubles as JSON text. Strings are appended to the caller's buffer, quotes
 * included, while floats come back as new strings.
 */
#include "output/template/lang/lib/json_text.h"

#include <cmath>

#include <fmt/format.h>

#include "output/template/lang/lib/float_text.h"

namespace spinwatch::lang::lib {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(ch));
            else
                out += ch;
        }
    }
    out += '"';
}

std::string json_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return float_repr(value);
}

}  // namespace spinwatch::lang::lib
