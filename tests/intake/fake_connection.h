#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "intake/connection.h"

namespace spinwatch::intake::testing {

// An in-memory connection that hands its bytes out in pieces: a read never
// crosses one of the given cut offsets, so a test can split the input at any
// point. It counts what it has handed out, which shows whether a reader asked
// for more than it needed, and it keeps what was written to it.
class FakeConnection : public Connection {
 public:
  explicit FakeConnection(std::string input, std::set<std::size_t> cuts = {})
      : input_(std::move(input)), cuts_(std::move(cuts)) {}

  // Cuts after every byte.
  static FakeConnection byte_by_byte(std::string input) {
    std::set<std::size_t> cuts;
    for (std::size_t i = 1; i < input.size(); ++i) cuts.insert(i);
    return FakeConnection(std::move(input), std::move(cuts));
  }

  std::size_t read_some(char* buffer, std::size_t size) override {
    EXPECT_GT(size, 0u) << "a read of 0 bytes would block on a real socket";
    EXPECT_FALSE(ended_) << "read again after the peer had ended";
    ++reads_;
    std::size_t limit = input_.size();
    if (auto cut = cuts_.upper_bound(position_); cut != cuts_.end()) limit = std::min(limit, *cut);
    const std::size_t count = std::min(size, limit - position_);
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
  const std::string& written() const { return written_; }
  // How many input bytes had been handed out when the first write came.
  std::size_t consumed_at_first_write() const { return consumed_at_first_write_; }

 private:
  std::string input_;
  std::set<std::size_t> cuts_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
  bool ended_ = false;
  std::string written_;
  std::size_t consumed_at_first_write_ = 0;
};

}  // namespace spinwatch::intake::testing
