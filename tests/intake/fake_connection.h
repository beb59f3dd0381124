#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/connection.h"

namespace spinwatch::intake::testing {

// An in-memory connection that hands its bytes out in pieces: a read never
// crosses one of the given cut offsets, so a test can split the input at any
// point. It counts what it has handed out, which shows whether a reader asked
// for more than it needed, and it keeps what was written to it.
//
// The pieces arrive one at a time: a read that finds nothing left of the
// pieces that have arrived waits for the next one. With_lookahead() lets a
// reader also peek at what has arrived (without waiting) and wait for the next
// piece without reading it; peeked bytes count as consumed only once discarded. arrived() shows how
// far a reader has made the connection wait.
class FakeConnection : public platform::Connection {
 public:
  explicit FakeConnection(std::string input, std::set<std::size_t> cuts = {})
      : input_(std::move(input)), cuts_(std::move(cuts)) {}

  // Cuts after every byte.
  static FakeConnection byte_by_byte(std::string input) {
    std::set<std::size_t> cuts;
    for (std::size_t i = 1; i < input.size(); ++i) cuts.insert(i);
    return FakeConnection(std::move(input), std::move(cuts));
  }

  std::size_t peek_available(char* buffer, std::size_t size) override {
    if (!lookahead_) return 0;
    const std::size_t count = std::min(size, arrived_ - position_);
    std::memcpy(buffer, input_.data() + position_, count);
    peeked_ = count;
    ++peeks_;
    return count;
  }

  bool wait_readable() override {
    if (!lookahead_) return false;
    EXPECT_FALSE(ended_) << "waited again after the peer had ended";
    ++waits_;
    if (position_ == arrived_) arrived_ = piece_end(position_ + 1);  // the next piece, if any
    return true;
  }

  void discard(std::size_t size) override {
    EXPECT_LE(size, peeked_) << "discarded bytes that no peek had shown";
    position_ += std::min(size, peeked_);
    peeked_ = 0;
  }

  FakeConnection& with_lookahead() {
    lookahead_ = true;
    return *this;
  }

  std::size_t read_some(char* buffer, std::size_t size) override {
    EXPECT_GT(size, 0u) << "a read of 0 bytes would block on a real socket";
    EXPECT_FALSE(ended_) << "read again after the peer had ended";
    ++reads_;
    peeked_ = 0;
    if (position_ == arrived_) arrived_ = piece_end(position_ + 1);  // waits for the next piece
    const std::size_t count = std::min(size, arrived_ - position_);
    std::memcpy(buffer, input_.data() + position_, count);
    position_ += count;
    if (count == 0) ended_ = true;
    return count;
  }

  void write_all(const char* data, std::size_t size) override {
    if (written_.empty()) consumed_at_first_write_ = position_;
    written_.append(data, size);
  }

  std::size_t consumed() const { return position_; }
  std::size_t reads() const { return reads_; }
  std::size_t peeks() const { return peeks_; }
  std::size_t waits() const { return waits_; }
  std::size_t arrived() const { return arrived_; }
  // The end of the piece that holds the byte before `offset` (0 for 0): how
  // far a reader has to wait to have the first `offset` bytes.
  std::size_t piece_end(std::size_t offset) const {
    if (offset == 0) return 0;
    auto cut = cuts_.lower_bound(offset);
    return cut == cuts_.end() ? input_.size() : std::min(*cut, input_.size());
  }
  const std::string& written() const { return written_; }
  // How many input bytes had been handed out when the first write came.
  std::size_t consumed_at_first_write() const { return consumed_at_first_write_; }

 private:
  std::string input_;
  std::set<std::size_t> cuts_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
  std::size_t peeks_ = 0;
  std::size_t waits_ = 0;
  std::size_t peeked_ = 0;
  std::size_t arrived_ = 0;
  bool lookahead_ = false;
  bool ended_ = false;
  std::string written_;
  std::size_t consumed_at_first_write_ = 0;
};

}  // namespace spinwatch::intake::testing
