#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "intake/stream_body.h"
#include "platform/connection.h"
#include "spinwatch/metadata.h"

namespace spinwatch::intake {

// "HTTP/1.0 STATUS REASON" with the Server and Date fields, without the
// blank line that ends the head.
std::string status_line_and_headers(int status, const char* reason);

// A whole refusal: a short plain-text page, then the close. `extra_headers`:
// whole lines, CR LF included.
std::string error_reply(int status, const char* reason, const std::string& detail,
                        const std::string& extra_headers = {});

// Serves one source connection: reads the request head, answers it and, for
// SOURCE, reports every comment header of the stream to the callbacks.
// One request per connection; the reply is always HTTP/1.0 and nothing is
// logged.
class TraktorHandler {
 public:
  // `callbacks` is referred to, not copied: it must outlive the handler.
  // `connection_number` tells this connection from the others of the run.
  TraktorHandler(const CallbackList& callbacks, platform::Connection& connection,
                 std::uint64_t connection_number = 1);

  // Reads the head and dispatches on the method. A connection that ends
  // before a whole request line is left quietly; a head that cannot be read
  // gets 400, a method other than exactly "SOURCE" gets 501. Failures inside
  // do_SOURCE propagate unchanged.
  void handle();

  // Answers 200 at once, then reads the body as Ogg pages until it ends and
  // calls every callback, in list order, with the MetadataList of each
  // comment header (Vorbis, Opus or FLAC) and its place by the stream's
  // clock. Catches nothing: a broken stream, a short comment header, a
  // connection error or a failing callback ends it at once.
  void do_SOURCE();

 private:
  void _reply_error(int status, const char* reason, const std::string& detail);

  const CallbackList& callbacks_;
  platform::Connection& connection_;
  std::uint64_t connection_number_;
  std::string body_start_;  // body bytes that arrived with the head
};

// Makes one handler per accepted connection, all bound to the same list, and
// numbers the connections from 1.
using RequestHandlerFactory = std::function<std::unique_ptr<TraktorHandler>(platform::Connection&)>;

RequestHandlerFactory create_request_handler(const CallbackList& callbacks);

}  // namespace spinwatch::intake
