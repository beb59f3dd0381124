#include "platform/system_message.h"

#include <string_view>

#include "platform/windows/wide.h"

namespace spinwatch::platform {

std::string system_message(const std::error_code& error) {
  // asio's category and the C++ library's both carry Windows error codes.
  const std::string_view kind = error.category().name();
  if (kind == "asio.system" || kind == "system" || kind == "windows")
    return windows::error_text(static_cast<unsigned long>(error.value()));
  return error.message();
}

}  // namespace spinwatch::platform
