#include "output/html_escape.h"

namespace spinwatch::output {

namespace {

// The entity for each byte that needs one (empty for the rest), looked up
// once per byte: the scan for these bytes is most of the cost of escaping.
struct Entities {
  std::string_view of[256];
  constexpr Entities() {
    of[static_cast<unsigned char>('&')] = "&amp;";
    of[static_cast<unsigned char>('<')] = "&lt;";
    of[static_cast<unsigned char>('>')] = "&gt;";
    of[static_cast<unsigned char>('"')] = "&quot;";
    of[static_cast<unsigned char>('\'')] = "&#039;";
  }
};
constexpr Entities ENTITIES;

}  // namespace

void html_escape_to(std::string& out, std::string_view text) {
  // One pass replacing each character is the same as the five replacements in
  // order, because only the first one (&) could meet the others' output. The
  // runs between the characters go out whole.
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p != end; ++p) {
    const std::string_view entity = ENTITIES.of[static_cast<unsigned char>(*p)];
    if (entity.empty()) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    out += entity;
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

std::string html_escape(std::string_view text) {
  std::string out;
  html_escape_to(out, text);
  return out;
}

}  // namespace spinwatch::output
