/*
 * Converts between UTF-8 bytes and code points and maps code point indexes to byte offsets. Both
 * readers move the caller's position, so repeated calls walk a string forwards or backwards;
 * counting and indexing skip continuation bytes (10xxxxxx) instead of decoding.
 */
#include "output/template/lang/lib/utf8.h"

namespace spinwatch::lang::lib {

// Needs pos < text.size(), since the first byte is read unchecked.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    auto byte = static_cast<unsigned char>(text[pos++]);
    if (byte < 0x80) return byte;
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload: for E2 82 AC, extra is 2, the mask 0x0F and the
    // result 0x20AC.
    char32_t c = byte & (0x3F >> extra);
    for (; extra > 0 && pos < text.size(); --extra)
        c = (c << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    return c;
}

char32_t previous_code_point(std::string_view text, std::size_t& pos) {
    do {
        --pos;
    } while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
    // Decoding advances a copy, so pos stays on the lead byte, ready for the next step back.
    std::size_t at = pos;
    return next_code_point(text, at);
}

void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

// An index at or past the code point count gives text.size(); in "é1", index 1 gives 2.
std::size_t byte_offset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos) {
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
        if (index == 0) return pos;
        --index;
    }
    return text.size();
}

std::string repeat(std::string_view fill, std::size_t count) {
    std::string out;
    out.reserve(fill.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += fill;
    return out;
}

}  // namespace spinwatch::lang::lib
