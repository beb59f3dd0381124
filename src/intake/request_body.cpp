#include "intake/request_body.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace spinwatch::intake {

RequestBody::RequestBody(platform::Connection& connection, std::string already_read)
    : connection_(connection), already_read_(std::move(already_read)) {}

std::size_t RequestBody::read(char* buffer, std::size_t size) {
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
  while (done < size && !ended_) {
    const std::size_t from_window = std::min(size - done, window_size_ - window_position_);
    if (from_window > 0) {
      std::memcpy(buffer + done, window_.get() + window_position_, from_window);
      window_position_ += from_window;
      done += from_window;
      if (done == size) break;
    }
    settle_window();
    const std::size_t wanted = size - done;
    if (wanted <= WINDOW) {
      if (!window_) window_ = std::make_unique<char[]>(WINDOW);
      window_size_ = connection_.peek_available(window_.get(), WINDOW);
      if (window_size_ > 0) continue;
      // Nothing has arrived: wait, then look again, so that one look takes
      // in all that came rather than a read taking only what this one lacks.
      if (connection_.wait_readable()) {
        window_size_ = connection_.peek_available(window_.get(), WINDOW);
        if (window_size_ > 0) continue;
      }
    }
    // Nothing more has arrived (or the read is larger than a window): wait
    // for it, taking no more than the read needs.
    const std::size_t got = connection_.read_some(buffer + done, wanted);
    if (got == 0) {
      ended_ = true;  // the peer has ended: every later read returns nothing
    }
    done += got;
  }
  return done;
}

std::optional<std::string_view> RequestBody::view(std::size_t size) {
  if (already_read_position_ < already_read_.size() || ended_ || size > WINDOW) {
    return std::nullopt;
  }
  if (window_size_ - window_position_ < size) {
    settle_window();
    if (!window_) window_ = std::make_unique<char[]>(WINDOW);
    window_size_ = connection_.peek_available(window_.get(), WINDOW);
    if (window_size_ < size) return std::nullopt;
  }
  const std::string_view bytes(window_.get() + window_position_, size);
  window_position_ += size;
  return bytes;
}

RequestBody::~RequestBody() {
  try {
    settle_window();  // leaves the connection just past the bytes served
  } catch (...) {
    // The connection is being abandoned anyway.
  }
}

void RequestBody::settle_window() {
  const std::size_t served = window_position_;
  window_size_ = 0;
  window_position_ = 0;
  if (served > 0) connection_.discard(served);
}

}  // namespace spinwatch::intake
