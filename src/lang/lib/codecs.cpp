/*
 * Turns bytes into UTF-8 text and text into bytes for a small set of encodings, with Python's
 * error handlers and messages. Both directions first normalize and look up the encoding name, so
 * an unknown one fails even on empty input, while the handler name matters only once something
 * cannot be converted. Decoding runs in an object that gathers the output and remembers the first
 * error that would have made lone surrogates. Encoding is one function: the UTF forms cannot fail
 * and return early, and the single-byte codecs go on to the handlers.
 */
#include "lang/lib/codecs.h"

#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "lang/error.h"
#include "text/utf8.h"

namespace spinwatch::lang::lib {
namespace {

// utf16 is the form with a byte order mark: decoding takes the order from the mark and drops it,
// and encoding writes one. utf16le and utf16be treat a mark as ordinary text.
enum class Codec { utf8, utf16, utf16le, utf16be, ascii, latin1, cp1252 };

struct Lookup {
  Codec codec;
  // CPython decodes and encodes these names itself; for the others it goes
  // through its codec registry, which wraps a LookupError or TypeError of the
  // handler in "decoding with '<name>' codec failed (...)".
  bool direct;
};

// CPython's normalization of an encoding name: ASCII letters lowered, digits
// and dots kept, every run of other characters one '_' between them.
std::string normalized(std::string_view name) {
  std::string out;
  bool punctuation = false;
  for (char ch : name) {
    bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                ch == '.';
    if (!keep) {
      punctuation = true;
      continue;
    }
    // The '_' is written when the next kept character arrives, so runs at the start and the end
    // vanish: '--UTF - 8!' becomes 'utf_8'.
    if (punctuation && !out.empty()) out += '_';
    punctuation = false;
    out += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return out;
}

struct Name {
  std::string_view name;
  Codec codec;
};

// Searched before the other tables, so a name that is also listed there, such as latin_1, counts
// as direct.
constexpr Name kDirectNames[] = {
    {"utf8", Codec::utf8},        {"utf_8", Codec::utf8},     {"utf16", Codec::utf16},
    {"utf_16", Codec::utf16},     {"ascii", Codec::ascii},    {"us_ascii", Codec::ascii},
    {"latin1", Codec::latin1},    {"latin_1", Codec::latin1}, {"iso_8859_1", Codec::latin1},
    {"iso8859_1", Codec::latin1},
};

// The codecs' module names, and the aliases that CPython 3.11 knows for them.
constexpr Name kModuleNames[] = {
    {"utf_8", Codec::utf8},        {"utf_16", Codec::utf16}, {"utf_16_le", Codec::utf16le},
    {"utf_16_be", Codec::utf16be}, {"ascii", Codec::ascii},  {"latin_1", Codec::latin1},
    {"cp1252", Codec::cp1252},
};
// Entries are compared with normalized names, so they have to be in lower case with '_' as the
// separator: 'Windows-1252' is found as windows_1252.
constexpr Name kAliases[] = {
    {"cp65001", Codec::utf8},
    {"u8", Codec::utf8},
    {"utf", Codec::utf8},
    {"utf8_ucs2", Codec::utf8},
    {"utf8_ucs4", Codec::utf8},
    {"u16", Codec::utf16},
    {"utf16", Codec::utf16},
    {"utf_16le", Codec::utf16le},
    {"unicodelittleunmarked", Codec::utf16le},
    {"utf_16be", Codec::utf16be},
    {"unicodebigunmarked", Codec::utf16be},
    {"646", Codec::ascii},
    {"ansi_x3.4_1968", Codec::ascii},
    {"ansi_x3_4_1968", Codec::ascii},
    {"ansi_x3.4_1986", Codec::ascii},
    {"cp367", Codec::ascii},
    {"csascii", Codec::ascii},
    {"ibm367", Codec::ascii},
    {"iso646_us", Codec::ascii},
    {"iso_646.irv_1991", Codec::ascii},
    {"iso_ir_6", Codec::ascii},
    {"us", Codec::ascii},
    {"us_ascii", Codec::ascii},
    {"8859", Codec::latin1},
    {"cp819", Codec::latin1},
    {"csisolatin1", Codec::latin1},
    {"ibm819", Codec::latin1},
    {"iso8859", Codec::latin1},
    {"iso8859_1", Codec::latin1},
    {"iso_8859_1", Codec::latin1},
    {"iso_8859_1_1987", Codec::latin1},
    {"iso_ir_100", Codec::latin1},
    {"l1", Codec::latin1},
    {"latin", Codec::latin1},
    {"latin1", Codec::latin1},
    {"1252", Codec::cp1252},
    {"windows_1252", Codec::cp1252},
};

// The tables are tried in order, and the first match also settles how handler errors are worded:
// 'ISO-8859-1' is direct, while 'iso.8859.1' is found as an alias and is not. The LookupError
// quotes the name as the caller wrote it.
Lookup find_codec(std::string_view encoding) {
  std::string name = normalized(encoding);
  for (const auto& entry : kDirectNames)
    if (entry.name == name) return {entry.codec, true};
  for (const auto& entry : kModuleNames)
    if (entry.name == name) return {entry.codec, false};
  // An alias may also be written with dots for its underscores.
  std::string dotless = name;
  for (char& ch : dotless)
    if (ch == '.') ch = '_';
  // Both spellings are tried because some entries, such as ansi_x3.4_1968, keep a dot that the
  // dotless copy has lost.
  for (const auto& entry : kAliases)
    if (entry.name == name || entry.name == dotless) return {entry.codec, false};
  raise(ErrorKind::lookup_error, fmt::format("unknown encoding: {}", encoding));
}

// Windows-1252 from 0x80 to 0x9F; 0 where the byte maps to nothing.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// unknown is a value and not an immediate error, because a wrong handler name is reported only
// when the handler is needed: b'abc' decodes as ASCII even with errors='nope'.
enum class Handler {
  strict,
  ignore,
  replace,
  backslashreplace,
  xmlcharrefreplace,
  namereplace,
  surrogateescape,
  surrogatepass,
  unknown,
};

// The match is exact, with none of the normalization that encoding names get, so 'Strict' is
// unknown.
Handler find_handler(std::string_view errors) {
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {"strict", Handler::strict},
      {"ignore", Handler::ignore},
      {"replace", Handler::replace},
      {"backslashreplace", Handler::backslashreplace},
      {"xmlcharrefreplace", Handler::xmlcharrefreplace},
      {"namereplace", Handler::namereplace},
      {"surrogateescape", Handler::surrogateescape},
      {"surrogatepass", Handler::surrogatepass},
  };
  for (const auto& [name, handler] : kHandlers)
    if (name == errors) return handler;
  return Handler::unknown;
}

// A LookupError or TypeError of the handler, as CPython reports it.
[[noreturn]] void handler_failure(const Lookup& lookup, const char* direction,
                                  std::string_view encoding, ErrorKind kind,
                                  const std::string& message) {
  // For cp1252, which is not direct, a handler called 'nope' gives "decoding with 'cp1252' codec
  // failed (LookupError: unknown error handler name 'nope')"; for ascii just the inner message is
  // raised.
  if (lookup.direct) raise(kind, message);
  raise(kind, fmt::format("{} with '{}' codec failed ({}: {})", direction, encoding,
                          kind_name(kind), message));
}

// One decoding of one input. It holds views of the data and of both names, so these must outlive
// it, and run() is meant for a single call, since it moves the output away.
class Decoder {
 public:
  Decoder(std::string_view data, std::string_view encoding, std::string_view errors)
      : data_(data),
        encoding_(encoding),
        errors_(errors),
        lookup_(find_codec(encoding)),
        handler_(find_handler(errors)) {}

  std::string run() {
    switch (lookup_.codec) {
      case Codec::utf8:
        utf8();
        break;
      case Codec::utf16:
        utf16(std::nullopt);
        break;
      case Codec::utf16le:
        utf16(false);
        break;
      case Codec::utf16be:
        utf16(true);
        break;
      case Codec::ascii:
      case Codec::latin1:
      case Codec::cp1252:
        single_bytes();
        break;
    }
    // Reached when no other error has been raised on the way, so the remembered one is now the
    // outcome.
    if (!surrogate_error_.empty()) raise(ErrorKind::unicode_decode_error, surrogate_error_);
    // out_ is a member, so a plain return would copy the text.
    return std::move(out_);
  }

 private:
  void utf8() {
    codec_name_ = "utf-8";
    // The loop has no increment: after an error, pos becomes whatever failed() returns.
    for (std::size_t pos = 0; pos < data_.size();) {
      text::Utf8Error error = text::find_utf8_error(data_.substr(pos));
      // No reason means that the rest is valid and can be appended whole. Otherwise the offsets
      // count from pos: in 'ab', FF, 'cd' the error starts at 2, 'ab' is kept, and decoding goes
      // on at 3.
      if (!error.reason) {
        out_.append(data_.substr(pos));
        return;
      }
      out_.append(data_.substr(pos, error.start));
      std::size_t start = pos + error.start;
      std::size_t end = pos + error.end;
      // An encoded surrogate: ED followed by A0..BF and a continuation byte.
      bool surrogate = end - start == 1 && start + 2 < data_.size() &&
                       static_cast<unsigned char>(data_[start]) == 0xED &&
                       (static_cast<unsigned char>(data_[start + 1]) & 0xE0) == 0xA0 &&
                       (static_cast<unsigned char>(data_[start + 2]) & 0xC0) == 0x80;
      // The failed range of an encoded surrogate is its first byte alone, so the full length of 3
      // is passed along for 'surrogatepass'; the other handlers that go on do so after that first
      // byte.
      pos = failed(start, end, error.reason, surrogate ? 3 : 0);
    }
  }

  // No byte order: the order of a leading byte order mark, which is dropped,
  // or else little-endian.
  void utf16(std::optional<bool> big_endian) {
    std::size_t pos = 0;
    // Without a mark pos stays 0 and the order little-endian. FE FF switches to big-endian, and
    // either mark is skipped.
    if (!big_endian) {
      big_endian = false;
      if (data_.size() >= 2) {
        auto b0 = static_cast<unsigned char>(data_[0]);
        auto b1 = static_cast<unsigned char>(data_[1]);
        if (b0 == 0xFF && b1 == 0xFE) pos = 2;
        if (b0 == 0xFE && b1 == 0xFF) {
          big_endian = true;
          pos = 2;
        }
      }
    }
    // Set once the order is known, so errors name utf-16-le or utf-16-be even when the caller
    // asked for utf-16.
    codec_name_ = *big_endian ? "utf-16-be" : "utf-16-le";
    // Needs two bytes at the index; the length checks in the loop come before the calls. The bytes
    // 3D D8 give 0xD83D in little-endian order.
    auto unit = [&](std::size_t at) -> char16_t {
      auto first = static_cast<unsigned char>(data_[at]);
      auto second = static_cast<unsigned char>(data_[at + 1]);
      return static_cast<char16_t>(*big_endian ? first << 8 | second : second << 8 | first);
    };
    while (pos < data_.size()) {
      // An odd byte at the end is no full unit, so this test has to come before unit() reads two
      // bytes.
      if (data_.size() - pos == 1) {
        pos = failed(pos, data_.size(), "truncated data", 0);
        continue;
      }
      char16_t u = unit(pos);
      if (u < 0xD800 || u > 0xDFFF) {
        text::append_utf8(out_, u);
        pos += 2;
      } else if (u >= 0xDC00) {
        // A low surrogate with no high one before it.
        pos = failed(pos, pos + 2, "illegal encoding", 2);
      } else if (data_.size() - pos < 4) {
        // A high surrogate with two or three bytes left. The error covers all of them, but
        // 'surrogatepass' goes on after the first two and then meets a third as truncated data.
        pos = failed(pos, data_.size(), "unexpected end of data", 2);
      } else if (char16_t low = unit(pos + 2); low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        text::append_utf8(out_, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        pos += 4;
      } else {
        // Just the high surrogate is rejected; the unit after it is decoded by itself in the next
        // round.
        pos = failed(pos, pos + 2, "illegal UTF-16 surrogate", 2);
      }
    }
  }

  void single_bytes() {
    Codec codec = lookup_.codec;
    codec_name_ = codec == Codec::ascii ? "ascii" : codec == Codec::latin1 ? "latin-1" : "charmap";
    for (std::size_t pos = 0; pos < data_.size(); ++pos) {
      auto b = static_cast<unsigned char>(data_[pos]);
      char32_t c = b;
      if (codec == Codec::ascii && b >= 0x80) {
        // failed() returns the next position to read, and the loop adds one after continue, hence
        // the - 1.
        pos = failed(pos, pos + 1, "ordinal not in range(128)", 0) - 1;
        continue;
      }
      if (codec == Codec::cp1252 && b >= 0x80 && b < 0xA0) {
        // From 0xA0 on, cp1252 agrees with Latin-1 and the byte is the code point, so the table
        // covers 32 bytes: 0x80 gives U+20AC, and 0x81 has no character.
        c = kCp1252High[b - 0x80];
        if (c == 0) {
          pos = failed(pos, pos + 1, "character maps to <undefined>", 0) - 1;
          continue;
        }
      }
      text::append_utf8(out_, c);
    }
  }

  // The bytes [start, end) cannot be decoded: applies the handler and returns
  // where decoding goes on. `surrogate` is the length of the encoded surrogate
  // that starts there (0 if none), which 'surrogatepass' would decode.
  std::size_t failed(std::size_t start, std::size_t end, const char* reason,
                     std::size_t surrogate) {
    // A handler either returns a position past start, which the decoding loops need to make
    // progress, or ends in an exception. The cases that break fall to the raise at the end.
    switch (handler_) {
      case Handler::ignore:
        return end;
      case Handler::replace:
        // U+FFFD in UTF-8, once for the failed range, however many bytes it has.
        out_ += "\xEF\xBF\xBD";
        return end;
      case Handler::backslashreplace:
        // Writes the escape as text, byte by byte: E2 82 becomes the eight characters \xe2\x82.
        for (std::size_t i = start; i < end; ++i)
          out_ += fmt::format("\\x{:02x}", static_cast<unsigned char>(data_[i]));
        return end;
      case Handler::xmlcharrefreplace:
      case Handler::namereplace:
        handler_failure(lookup_, "decoding", encoding_, ErrorKind::type_error,
                        "don't know how to handle UnicodeDecodeError in error callback");
      case Handler::unknown:
        handler_failure(lookup_, "decoding", encoding_, ErrorKind::lookup_error,
                        fmt::format("unknown error handler name '{}'", errors_));
      case Handler::surrogateescape: {
        bool high = true;  // it escapes bytes from 0x80 on, and fails for the others
        // One byte below 0x80 is enough to fail the whole range: the UTF-16 unit 00 DC has a zero
        // byte, so it is raised as in 'strict'.
        for (std::size_t i = start; i < end; ++i)
          high = high && static_cast<unsigned char>(data_[i]) >= 0x80;
        if (high) return made_surrogates(start, end, reason, end);
        break;
      }
      case Handler::surrogatepass:
        // Goes on after the whole surrogate, not at end: in UTF-8 the failed range is one byte but
        // the surrogate takes three.
        if (surrogate && codec_name_ != "charmap")
          return made_surrogates(start, end, reason, start + surrogate);
        break;
      case Handler::strict:
        break;
    }
    raise(ErrorKind::unicode_decode_error, message(start, end, reason));
  }

  // CPython would put lone surrogates in the text. Decoding goes on as there,
  // so that a later error is the outcome; if none comes, this one is.
  std::size_t made_surrogates(std::size_t start, std::size_t end, const char* reason,
                              std::size_t resume) {
    // The first such error is kept, since that is where a strict decoder would have stopped.
    if (surrogate_error_.empty())
      surrogate_error_ =
          fmt::format("{} (the '{}' error handler makes lone surrogates, which text cannot hold)",
                      message(start, end, reason), errors_);
    return resume;
  }

  std::string message(std::size_t start, std::size_t end, const char* reason) const {
    // end is exclusive, so a range is shown up to end - 1; a single byte is shown with its value
    // instead.
    std::string where = end - start == 1
                            ? fmt::format("byte 0x{:02x} in position {}",
                                          static_cast<unsigned char>(data_[start]), start)
                            : fmt::format("bytes in position {}-{}", start, end - 1);
    return fmt::format("'{}' codec can't decode {}: {}", codec_name_, where, reason);
  }

  std::string_view data_;
  std::string_view encoding_;
  std::string_view errors_;
  Lookup lookup_;
  Handler handler_;
  std::string_view codec_name_;
  std::string out_;
  std::string surrogate_error_;
};

// Appends one unit, or a surrogate pair from 0x10000 on. For U+1F600 the offset is 0xF600: its
// upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
void append_utf16(std::string& out, char32_t c, bool big_endian) {
  auto unit = [&](char32_t u) {
    auto high = static_cast<char>(u >> 8);
    auto low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// The byte that a single-byte codec gives the code point, if any.
std::optional<char> single_byte(Codec codec, char32_t c) {
  // ASCII is the same in all three codecs. Latin-1 also takes 0x80 to 0xFF as they are, and cp1252
  // just 0xA0 to 0xFF; its other characters are found through the table, so U+20AC at index 0
  // becomes 0x80.
  if (c < 0x80 || (codec != Codec::ascii && c < 0x100 && (codec == Codec::latin1 || c >= 0xA0)))
    return static_cast<char>(c);
  if (codec == Codec::cp1252)
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
      if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

std::string escaped(char32_t c) {
  return c < 0x100     ? fmt::format("\\x{:02x}", static_cast<unsigned>(c))
         : c < 0x10000 ? fmt::format("\\u{:04x}", static_cast<unsigned>(c))
                       : fmt::format("\\U{:08x}", static_cast<unsigned>(c));
}

}  // namespace

std::string decode_bytes(std::string_view data, std::string_view encoding,
                         std::string_view errors) {
  return Decoder(data, encoding, errors).run();
}

std::string encode_text(std::string_view text, std::string_view encoding, std::string_view errors) {
  Lookup lookup = find_codec(encoding);
  std::string out;
  switch (lookup.codec) {
    case Codec::utf8:
      // Text is already UTF-8 without surrogates, so nothing can fail and errors is not looked at.
      return std::string(text);
    case Codec::utf16:
    case Codec::utf16le:
    case Codec::utf16be: {
      bool big_endian = lookup.codec == Codec::utf16be;
      // The mark for little-endian order, which is also the order used below. It is written for
      // empty text too.
      if (lookup.codec == Codec::utf16) out += "\xFF\xFE";
      for (std::size_t pos = 0; pos < text.size();)
        append_utf16(out, text::next_code_point(text, pos), big_endian);
      return out;
    }
    case Codec::ascii:
    case Codec::latin1:
    case Codec::cp1252:
      break;
  }
  const char* codec = lookup.codec == Codec::ascii    ? "ascii"
                      : lookup.codec == Codec::latin1 ? "latin-1"
                                                      : "charmap";
  const char* reason = lookup.codec == Codec::ascii    ? "ordinal not in range(128)"
                       : lookup.codec == Codec::latin1 ? "ordinal not in range(256)"
                                                       : "character maps to <undefined>";
  Handler handler = find_handler(errors);
  std::size_t index = 0;
  // index counts characters, for the positions in messages, while pos counts bytes and is advanced
  // by next_code_point().
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    char32_t c = text::next_code_point(text, pos);
    if (auto byte = single_byte(lookup.codec, c)) {
      out += *byte;
      continue;
    }
    // continue in these cases goes to the outer loop, which still adds one to index. What the
    // handlers write is ASCII, so it needs no encoding of its own: for U+00E9 that is '?', \xe9 or
    // &#233;.
    switch (handler) {
      case Handler::ignore:
        continue;
      case Handler::replace:
        out += '?';
        continue;
      case Handler::backslashreplace:
        out += escaped(c);
        continue;
      case Handler::xmlcharrefreplace:
        out += fmt::format("&#{};", static_cast<unsigned>(c));
        continue;
      case Handler::namereplace:
        handler_failure(lookup, "encoding", encoding, ErrorKind::lookup_error,
                        "the 'namereplace' error handler is not supported in templates");
      case Handler::unknown:
        handler_failure(lookup, "encoding", encoding, ErrorKind::lookup_error,
                        fmt::format("unknown error handler name '{}'", errors));
      case Handler::strict:
      case Handler::surrogateescape:  // these only act on surrogates, which text has none of
      case Handler::surrogatepass:
        break;
    }
    // CPython reports the whole run of characters that the codec cannot encode.
    std::size_t end = index + 1;
    // Looks ahead without writing, until a character that can be encoded or the end. For 'aé€b' in
    // ASCII the error is met at index 1, end grows to 3 at the 'b', and the message says 1-2.
    for (std::size_t next = pos; next < text.size(); ++end) {
      if (single_byte(lookup.codec, text::next_code_point(text, next))) break;
    }
    if (end > index + 1)
      raise(ErrorKind::unicode_encode_error,
            fmt::format("'{}' codec can't encode characters in position {}-{}: {}", codec, index,
                        end - 1, reason));
    raise(ErrorKind::unicode_encode_error,
          fmt::format("'{}' codec can't encode character '{}' in position {}: {}", codec,
                      escaped(c), index, reason));
  }
  return out;
}

}  // namespace spinwatch::lang::lib
