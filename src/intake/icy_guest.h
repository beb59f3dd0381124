#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "intake/stream_body.h"
#include "platform/guest.h"

namespace spinwatch::intake {

// A connection to the Shoutcast-style source port: the password as the first
// line, answered "OK2" (or "invalid password"), then "icy-" lines up to a
// blank line, then the audio, read to its end by read_any_body(). Lines end
// in LF or CR LF. A first line "!POKE" (a client probing the port) is closed
// unanswered. Titles of such a source come by /admin.cgi on the main port.
class IcyGuest : public platform::Guest {
 public:
  // The password line and the icy- lines together are at most this long.
  static constexpr std::size_t MAX_HEAD_SIZE = 8192;

  // Both are referred to, not copied: they must outlive the guest.
  // `connection_number` tells this connection from the others of the run.
  IcyGuest(const CallbackList& callbacks, const std::optional<std::string>& password,
           std::uint64_t connection_number);

  platform::GuestStep take(std::string_view bytes, bool ended, bool streaming,
                           std::string& reply) override;
  void stream(platform::Connection& connection) override;

 private:
  const CallbackList& callbacks_;
  const std::optional<std::string>& password_;
  std::uint64_t connection_number_;
  std::string pending_;  // bytes not yet cut into lines; past the head, the body's start
  std::size_t head_size_ = 0;
  bool greeted_ = false;  // the password line has been answered
};

}  // namespace spinwatch::intake
