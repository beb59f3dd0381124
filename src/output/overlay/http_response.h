#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace spinwatch::output::overlay {

// The head of a response that closes its connection when done. Every response
// also says: do not cache (the text changes with each track) and do not guess
// another content type. Without a length the body runs until the connection
// closes (the event stream).
std::string response_head(int status, std::string_view content_type,
                          std::optional<std::size_t> length);

// A whole plain-text reply for a refused request: `message` and a line end.
// 405 also lists the methods that are served.
std::string error_response(int status, std::string_view message);

}  // namespace spinwatch::output::overlay
