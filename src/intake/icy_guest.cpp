/*
 * Handles a Shoutcast-style source, which sends a password line, waits for the greeting, then
 * sends header lines up to an empty one. take() cuts whole lines out of pending_ and keeps a
 * partial line for the next call; what remains after the empty line is the start of the stream,
 * which stream() passes on first.
 */
#include "intake/icy_guest.h"

#include <utility>

#include "intake/credentials.h"

namespace spinwatch::intake {

using platform::GuestStep;

IcyGuest::IcyGuest(const CallbackList& callbacks, const std::optional<std::string>& password,
                   std::uint64_t connection_number)
    : callbacks_(callbacks), password_(password), connection_number_(connection_number) {}

GuestStep IcyGuest::take(std::string_view bytes, bool ended, bool streaming, std::string& reply) {
  pending_.append(bytes);
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline == std::string::npos) break;
    // Counts the bytes of lines already removed, so the limit covers the whole head across calls.
    head_size_ += newline + 1;
    if (head_size_ > MAX_HEAD_SIZE) return GuestStep::close;
    std::string line = pending_.substr(0, newline);
    pending_.erase(0, newline + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!greeted_) {
      if (line == "!POKE") return GuestStep::close;
      if (password_ && !icy_line_names(line, *password_)) {
        reply += "invalid password\r\n";
        return GuestStep::close;
      }
      if (streaming) {
        reply += "stream in use\r\n";
        return GuestStep::close;
      }
      reply += "OK2\r\nicy-caps:11\r\n\r\n";
      greeted_ = true;
    } else if (line.empty()) {
      // Asked again because another source may have begun since the greeting.
      return streaming ? GuestStep::close : GuestStep::stream;
    }
    // icy-name:, icy-genre:, icy-br:, ... describe the station: not needed.
  }
  // The unfinished line counts too, or a peer that never sends a newline could fill the memory.
  if (head_size_ + pending_.size() > MAX_HEAD_SIZE || ended) return GuestStep::close;
  return GuestStep::read_more;
}

void IcyGuest::stream(platform::Connection& connection) {
  read_any_body(connection, std::exchange(pending_, std::string()), callbacks_, connection_number_);
}

}  // namespace spinwatch::intake
