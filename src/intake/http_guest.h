#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "intake/request_head.h"
#include "intake/stream_body.h"
#include "platform/guest.h"

namespace spinwatch::intake {

// A connection to the main port when any source client is served: what
// streaming servers answer to the requests that source clients send.
// - SOURCE or PUT on any mount: the stream (HTTP/1.1 100 Continue first when
//   the client expects it), read to its end by read_any_body(); one at a time,
//   so a second one while a source streams gets 403. An empty one
//   (Content-Length: 0) is a client's check of the server, not a stream:
//   401 without credentials, so that it sends them.
// - OPTIONS: 200 listing the methods, without an offer of TLS.
// - GET or a form POST of /admin/metadata or /admin.cgi with mode=updinfo:
//   the title becomes one track, reported to the callbacks at once, and the
//   reply is the streaming server's.
// - Any other method 501, any other target 404.
// With a password, sources and title requests must carry it (Basic, any user,
// or pass=) or get 401 and change nothing.
class HttpGuest : public platform::Guest {
 public:
  // A form body is at most this long; longer ones are refused.
  static constexpr std::size_t MAX_FORM_SIZE = 8192;

  // Both are referred to, not copied: they must outlive the guest.
  // `connection_number` tells this connection from the others of the run.
  HttpGuest(const CallbackList& callbacks, const std::optional<std::string>& password,
            std::uint64_t connection_number);

  platform::GuestStep take(std::string_view bytes, bool ended, bool streaming,
                           std::string& reply) override;
  void stream(platform::Connection& connection) override;

 private:
  platform::GuestStep answer(bool ended, bool streaming, std::string& reply);
  platform::GuestStep answer_source(bool streaming, std::string& reply);
  platform::GuestStep answer_title(bool ended, std::string& reply);
  bool authorized(const std::optional<std::string_view>& pass_field) const;

  const CallbackList& callbacks_;
  const std::optional<std::string>& password_;
  std::uint64_t connection_number_;
  RequestHeadReader reader_;
  std::string body_;        // bytes past the head
  bool continued_ = false;  // a form's 100 Continue has been sent
};

}  // namespace spinwatch::intake
