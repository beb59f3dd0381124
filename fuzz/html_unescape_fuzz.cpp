// Decodes arbitrary text's HTML character references: valid UTF-8 stays valid
// UTF-8, and text without "&" comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/html_unescape.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spinwatch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = text::html_unescape(input);
  if (input.find('&') == std::string_view::npos && decoded != input) std::abort();
  if (text::is_valid_utf8(input) && !text::is_valid_utf8(decoded)) std::abort();
  return 0;
}
