/*
 * Builds response text: response_head() writes the status line and headers, and error_response()
 * puts a plain-text body behind such a head.
 */
#include "output/overlay/http_response.h"

#include <fmt/format.h>

namespace spinwatch::output::overlay {
namespace {

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    // A status not listed above still gets a complete status line.
    default:
      return "Error";
  }
}

}  // namespace

std::string response_head(int status, std::string_view content_type,
                          std::optional<std::size_t> length) {
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\n"
      "Content-Type: {}\r\n"
      "Cache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Connection: close\r\n",
      status, reason(status), content_type);
  // An empty optional leaves the header out, while a length of 0 still writes "Content-Length: 0".
  if (length) head += fmt::format("Content-Length: {}\r\n", *length);
  // HTTP requires a 405 to name the methods allowed.
  if (status == 405) head += "Allow: GET, HEAD\r\n";
  head += "\r\n";
  return head;
}

std::string error_response(int status, std::string_view message) {
  const std::string body = std::string(message) + "\n";
  // The size counts the added line end: "Busy" makes a body of 5 bytes.
  return response_head(status, "text/plain; charset=utf-8", body.size()) + body;
}

}  // namespace spinwatch::output::overlay
