/*
 * Serves a request body from two places in order: the bytes left over from the head, then the
 * connection.
 */
#include "intake/body_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace spinwatch::intake {

BodyStream::BodyStream(Connection& connection, std::string already_read)
    : connection_(connection), already_read_(std::move(already_read)) {}

std::size_t BodyStream::read(char* buffer, std::size_t size) {
  std::size_t done = 0;
  const std::size_t held = already_read_.size() - already_read_position_;
  if (held > 0) {
    done = std::min(held, size);
    std::memcpy(buffer, already_read_.data() + already_read_position_, done);
    already_read_position_ += done;
    if (already_read_position_ == already_read_.size()) {
      already_read_ = std::string();  // release it once used up
      already_read_position_ = 0;
    }
  }
  // read_some() may give less than asked, so this goes on until the buffer is full or the peer
  // ends. With 3 bytes held and a size of 10, it first asks for 7.
  while (done < size && !ended_) {
    const std::size_t got = connection_.read_some(buffer + done, size - done);
    if (got == 0) {
      ended_ = true;  // the peer has ended: every later read returns nothing
    }
    done += got;
  }
  return done;
}

}  // namespace spinwatch::intake
