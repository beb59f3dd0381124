/*
 * Turns a value into its str() or repr() text, gathered in one growing std::string. str() and
 * repr() each start a fresh Printer, whose print() writes simple kinds itself and hands containers
 * to helpers that call print() again for their elements, in repr form. The Printer carries the
 * nesting depth and the set of containers now open, which is how cycles and too deep nesting are
 * caught. The text of a str is escaped by a template run twice, first to count bytes and then to
 * write them; bytes are escaped in a single pass that consults the budget as it goes.
 */
#include "lang/text_form.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "lang/error.h"
#include "lang/float_text.h"
#include "lang/heap.h"
#include "lang/objects.h"
#include "lang/utf8_decoding.h"
#include "lang/value.h"
#include "text/unicode.h"

namespace spinwatch::lang {
namespace {

// Deeper nesting than this raises RecursionError instead of using the stack.
constexpr int kMaxReprDepth = 1000;

std::string address(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return buf;
}

// Writes exactly `digits` hex digits, highest first, keeping leading zeros: cp 0xe9 with kind 'x'
// and 2 digits gives \xe9, cp 0x7 gives \x07. Higher bits would be dropped silently, so callers
// pick `digits` to fit cp.
void hex_escape(std::string& out, char kind, std::uint32_t cp, int digits) {
  static const char* hex = "0123456789abcdef";
  out += '\\';
  out += kind;
  for (int i = digits - 1; i >= 0; --i) out += hex[(cp >> (4 * i)) & 0xF];
}

class Printer {
 public:
  // `as_repr` matters only for str and exception values at the top; the container helpers pass
  // true for their elements, so str(['a']) still shows the quotes: ['a'].
  void print(std::string& out, const Value& v, bool as_repr) {
    switch (v.kind()) {
      case Kind::none:
        out += "None";
        return;
      case Kind::boolean:
        out += v.as_bool() ? "True" : "False";
        return;
      case Kind::integer:
        out += std::to_string(v.as_int());
        return;
      case Kind::floating:
        out += float_repr(v.as_float());
        return;
      case Kind::str:
        if (as_repr)
          out += str_repr(v.as_str());
        else
          out += v.as_str();
        return;
      case Kind::bytes:
        out += bytes_repr(v.as_bytes());
        return;
      case Kind::list:
        sequence(out, v, '[', ']');
        return;
      case Kind::tuple:
        sequence(out, v, '(', ')');
        return;
      case Kind::dict:
        dict(out, v);
        return;
      case Kind::view:
        view(out, v);
        return;
      case Kind::range: {
        const Range& r = v.as_range();
        out += "range(" + std::to_string(r.start()) + ", " + std::to_string(r.stop());
        // A step of 1 is left out: range(0, 5), but range(0, 5, 2).
        if (r.step() != 1) out += ", " + std::to_string(r.step());
        out += ')';
        return;
      }
      case Kind::function:
        out += "<function " + v.as_function().name() + " at " + address(v.object()) + ">";
        return;
      case Kind::native:
        out += "<built-in function " + v.as_native().name() + ">";
        return;
      case Kind::method: {
        const Method& m = v.as_method();
        out += "<built-in method " + m.name() + " of " + std::string(type_name(m.self())) +
               " object at " + address(m.self().object()) + ">";
        return;
      }
      case Kind::iterator: {
        auto name = v.as_iterator().type_name();
        if (name == "generator")
          out += "<generator object <genexpr> at " + address(v.object()) + ">";
        else
          out += "<" + std::string(name) + " object at " + address(v.object()) + ">";
        return;
      }
      case Kind::exception: {
        const ExceptionObject& e = v.as_exception();
        if (!as_repr) {
          out += e.message();
          return;
        }
        out += kind_name(e.kind());
        out += '(';
        if (e.kind() == ErrorKind::key_error)
          out += e.message();  // already the key's repr
        else
          out += str_repr(e.message());
        out += ')';
        return;
      }
    }
  }

 private:
  // Called only after the caller has found v absent from active_, and paired with leave(). When
  // this raises, depth_ and active_ are left as they are, which does no harm because the Printer
  // lives for a single str() or repr() call.
  void enter(const Value& v) {
    if (++depth_ > kMaxReprDepth) {
      // Charged before raising, so that a template catching this error repeatedly pays for the
      // unwinding of all those levels.
      charge_work(kMaxReprDepth * UNWIND_WORK);
      raise(ErrorKind::recursion_error,
            "maximum recursion depth exceeded while getting the repr of an object");
    }
    active_.insert(v.object());
  }
  void leave(const Value& v) {
    --depth_;
    active_.erase(v.object());
  }

  void sequence(std::string& out, const Value& v, char open, char close) {
    // Only containers still being printed count as cycles. With a = [1], [a, a] prints as [[1],
    // [1]], since leave() removes a after its first showing; a list holding itself prints as
    // [[...]].
    if (active_.count(v.object())) {
      out += open;
      out += "...";
      out += close;
      return;
    }
    enter(v);
    const auto& items = v.sequence_items();
    out += open;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      print(out, items[i], true);
      // Checked after every element because shared elements can make the text far larger than the
      // data: thirty levels of x = [x, x] hold few objects but print 2^30 innermost lists.
      reserve_memory(out.size());
    }
    // A tuple of one element needs the trailing comma, (1,), to differ from a parenthesised value.
    if (open == '(' && items.size() == 1) out += ',';
    out += close;
    leave(v);
  }

  // dict_keys(['a']), dict_values([1]), dict_items([('a', 1)]).
  void view(std::string& out, const Value& v) {
    // The view itself is tracked here, apart from its dict. A dict d whose key 'a' holds its own
    // values view prints as {'a': dict_values([...])}.
    if (active_.count(v.object())) {
      out += "...";
      return;
    }
    enter(v);
    const DictView& view = v.as_view();
    out += view.type_name();
    out += "([";
    // A view without a dict prints as an empty one.
    if (const Dict* d = view.dict()) {
      bool first = true;
      for (std::size_t i = 0; i < d->slots(); ++i) {
        if (!d->live(i)) continue;
        if (!first) out += ", ";
        first = false;
        switch (view.part()) {
          case DictView::Part::keys:
            print(out, d->key(i), true);
            break;
          case DictView::Part::values:
            print(out, d->value(i), true);
            break;
          case DictView::Part::items:
            out += '(';
            print(out, d->key(i), true);
            out += ", ";
            print(out, d->value(i), true);
            out += ')';
            break;
        }
        reserve_memory(out.size());
      }
    }
    out += "])";
    leave(v);
  }

  void dict(std::string& out, const Value& v) {
    if (active_.count(v.object())) {
      out += "{...}";
      return;
    }
    enter(v);
    const Dict& d = v.as_dict();
    out += '{';
    // Slots can be dead, so the slot number can't tell whether a comma is due: if slot 0 is dead,
    // slot 1 is the first entry shown.
    bool first = true;
    for (std::size_t i = 0; i < d.slots(); ++i) {
      if (!d.live(i)) continue;
      if (!first) out += ", ";
      first = false;
      print(out, d.key(i), true);
      out += ": ";
      print(out, d.value(i), true);
      reserve_memory(out.size());
    }
    out += '}';
    leave(v);
  }

  int depth_ = 0;
  // Identities of the containers on the current path, not owned; the values being printed keep
  // them alive.
  std::unordered_set<const Object*> active_;
};

}  // namespace

namespace {

// Writes the inside of a str's repr to `out`: a std::string, or a Size that
// only counts (so that the text can be asked of the budget, and allocated,
// once and whole before it is built).
struct Size {
  std::size_t bytes = 0;
  void operator+=(char) { ++bytes; }
  void operator+=(std::string_view text) { bytes += text.size(); }
};
void hex_escape(Size& out, char, std::uint32_t, int digits) { out.bytes += 2 + digits; }
void append(std::string& out, std::string_view text) { out += text; }
void append(Size& out, std::string_view text) { out += text; }

// Both passes must take the same branches, or the reserved size would be wrong. The order of tests
// matters: quote and backslash come before the plain ASCII branch, which would copy them
// unescaped. Expects valid UTF-8.
template <typename Out>
void write_str_repr(Out& out, std::string_view text, char quote) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    std::uint32_t cp = next_code_point(text, pos);
    if (cp == static_cast<std::uint32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      append(out, "\\t");
    } else if (cp == '\n') {
      append(out, "\\n");
    } else if (cp == '\r') {
      append(out, "\\r");
    } else if (cp < 0x20 || cp == 0x7f) {
      hex_escape(out, 'x', cp, 2);
    } else if (cp < 0x7f) {
      out += static_cast<char>(cp);
    } else if (text::is_printable_char(cp)) {
      // Copies the character's original UTF-8 bytes, from start to where decoding left pos.
      append(out, text.substr(start, pos - start));
    } else if (cp <= 0xff) {
      hex_escape(out, 'x', cp, 2);
    } else if (cp <= 0xffff) {
      hex_escape(out, 'u', cp, 4);
    } else {
      hex_escape(out, 'U', cp, 8);
    }
  }
}

}  // namespace

std::string str_repr(std::string_view s) {
  bool has_single = s.find('\'') != std::string_view::npos;
  bool has_double = s.find('"') != std::string_view::npos;
  // Double quotes are used only when the text has a single quote and no double one: it's becomes
  // "it's". With both present, single quotes enclose it and inner ones are escaped.
  char quote = has_single && !has_double ? '"' : '\'';
  // Escapes take up to ten bytes a character: the whole size first.
  Size size;
  write_str_repr(size, s, quote);
  charge_work(s.size());
  // The 2 is for the enclosing quotes: a letter and a newline count 1 + 2 bytes, so 5 are
  // reserved.
  reserve_text(size.bytes + 2);
  std::string out;
  out.reserve(size.bytes + 2);
  out += quote;
  write_str_repr(out, s, quote);
  out += quote;
  return out;
}

std::string bytes_repr(std::string_view data) {
  bool has_single = data.find('\'') != std::string_view::npos;
  bool has_double = data.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  std::string out = "b";
  out += quote;
  // Escapes take four bytes a byte: ask the budget as the text grows.
  std::size_t checked = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (out.size() >= checked) {
      // Assumes one output byte for each remaining input byte plus the closing quote: 100 bytes
      // first ask for 2 + 100 + 1 = 103. Escapes can exceed that, so it asks again once the text
      // has grown by another 65,536 bytes.
      reserve_text(out.size() + (data.size() - i) + 1);
      checked = out.size() + (1 << 16);
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Unlike in a str, every byte from 0x7f up is escaped, since bytes carry no character
      // meaning.
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      hex_escape(out, 'x', c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

std::string str(const Value& v) {
  // A plain str is returned as it is, without a Printer.
  if (v.is_str()) return v.as_str();
  std::string out;
  Printer().print(out, v, false);
  return out;
}

std::string repr(const Value& v) {
  std::string out;
  Printer().print(out, v, true);
  return out;
}

}  // namespace spinwatch::lang
