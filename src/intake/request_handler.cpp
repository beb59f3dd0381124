/*
 * Turns an accepted connection into one answered request. The factory builds a numbered handler,
 * whose handle() feeds received bytes to a RequestHeadReader until the head is complete or
 * refused, then either sends an error page or passes on to do_SOURCE(). Bytes that arrived behind
 * the head travel in body_start_ to the RequestBody, so the stream parser sees the body from its
 * first byte.
 */
#include "intake/request_handler.h"

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "intake/http_date.h"
#include "intake/request_body.h"
#include "intake/request_head.h"
#include "spinwatch/version.h"

namespace spinwatch::intake {
namespace {

constexpr std::size_t HEAD_READ_SIZE = 4096;

}  // namespace

std::string status_line_and_headers(int status, const char* reason) {
  return fmt::format("HTTP/1.0 {} {}\r\nServer: spinwatch/{}\r\nDate: {}\r\n", status, reason,
                     VERSION, http_date(std::chrono::system_clock::now()));
}

TraktorHandler::TraktorHandler(const CallbackList& callbacks, platform::Connection& connection,
                               std::uint64_t connection_number)
    : callbacks_(callbacks), connection_(connection), connection_number_(connection_number) {}

void TraktorHandler::handle() {
  RequestHeadReader reader;
  std::array<char, HEAD_READ_SIZE> buffer;
  while (reader.state() == RequestHeadReader::State::reading) {
    const std::size_t count = connection_.read_some(buffer.data(), buffer.size());
    if (count == 0) {
      if (!reader.has_request_line()) return;  // nothing worth an answer
      return _reply_error(400, "Bad Request", "the request head ended before its empty line");
    }
    const std::size_t used = reader.feed(std::string_view(buffer.data(), count));
    // Before the head is complete, feed() uses up the whole read and this stores nothing. If 300
    // bytes arrive and the head ends after 220, the last 80 are kept as the body's start.
    body_start_.assign(buffer.data() + used, count - used);
  }
  if (reader.state() == RequestHeadReader::State::failed) {
    return _reply_error(400, "Bad Request", reader.error());
  }
  if (reader.head().method != "SOURCE") {
    return _reply_error(501, "Not Implemented", "only the SOURCE method is served here");
  }
  do_SOURCE();
}

void TraktorHandler::do_SOURCE() {
  // Sent before any body byte is read, so a stream that breaks later can no longer get an error
  // status; the exception just leaves handle().
  const std::string reply = status_line_and_headers(200, "OK") + "\r\n";
  connection_.write_all(reply.data(), reply.size());

  RequestBody body(connection_, std::exchange(body_start_, std::string()));
  report_comment_headers(body, callbacks_, connection_number_);
}

// A short plain-text refusal; the connection is closed after it.
void TraktorHandler::_reply_error(int status, const char* reason, const std::string& detail) {
  const std::string reply = error_reply(status, reason, detail);
  connection_.write_all(reply.data(), reply.size());
}

std::string error_reply(int status, const char* reason, const std::string& detail,
                        const std::string& extra_headers) {
  // Built first because Content-Length needs its size in bytes, final newline included.
  const std::string body = fmt::format("{} {}: {}\n", status, reason, detail);
  return status_line_and_headers(status, reason) + extra_headers +
         fmt::format(
             "Content-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
             "Connection: close\r\n\r\n",
             body.size()) +
         body;
}

RequestHandlerFactory create_request_handler(const CallbackList& callbacks) {
  // The count lives in the closure, so a copy of the factory continues numbering on its own.
  return [&callbacks, count = std::uint64_t{0}](platform::Connection& connection) mutable {
    return std::make_unique<TraktorHandler>(callbacks, connection, ++count);
  };
}

}  // namespace spinwatch::intake
