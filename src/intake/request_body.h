#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "intake/byte_source.h"
#include "platform/connection.h"

namespace spinwatch::intake {

// The body of a request: first the bytes that the head reader received past
// the end of the head, then the rest of the connection. Nothing is consumed
// ahead: the connection gives up no byte that a read has not asked for.
//
// A read of a few bytes per system call would cap the intake far below what
// a broadcast on loopback sends, so the stream looks ahead without consuming:
// it peeks at up to WINDOW bytes that have already arrived and serves reads
// from that copy while it lasts. The bytes stay in the connection until they
// have been served and the next look is taken, when one discard() consumes
// them. That keeps the reader's promises to both sides:
// - the peer: nothing past what the reader has asked for is consumed, and
//   while the reader's consumer works on a packet nothing is taken from the
//   connection at all, so a consumer that falls behind still holds the peer
//   back by flow control (bytes served but not yet discarded stay in the
//   connection too, which holds it back at most WINDOW bytes earlier);
// - the consumer: a read that the peeked bytes cannot cover waits until
//   more has arrived and looks again, taking in all that came with one look
//   (a connection that cannot look ahead waits in read_some() for exactly
//   what the read lacks), so a packet is still delivered as soon as its last
//   byte has arrived.
class RequestBody : public ByteSource {
 public:
  // At loopback speeds a smaller window costs more in system calls, and in
  // time the socket is held against the sender, than cutting the packets does.
  static constexpr std::size_t WINDOW = 256 * 1024;

  RequestBody(platform::Connection& connection, std::string already_read);
  ~RequestBody() override;

  std::size_t read(char* buffer, std::size_t size) override;
  // From the look-ahead window only (taking a fresh look when the window
  // holds too little), never from the bytes the head reader held.
  std::optional<std::string_view> view(std::size_t size) override;

 private:
  // Consumes the window's served bytes and forgets the window.
  void settle_window();

  platform::Connection& connection_;
  std::string already_read_;
  std::size_t already_read_position_ = 0;
  std::unique_ptr<char[]> window_;  // allocated at the first look ahead
  std::size_t window_size_ = 0;
  std::size_t window_position_ = 0;  // bytes served from the window
  bool ended_ = false;
};

}  // namespace spinwatch::intake
