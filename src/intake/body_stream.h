#pragma once

#include <cstddef>
#include <string>

#include "intake/byte_stream.h"
#include "intake/connection.h"

namespace spinwatch::intake {

// The body of a request: first the bytes that the head reader received past
// the end of the head, then the rest of the connection. It asks the
// connection for no more than each read needs, so nothing is read ahead.
class BodyStream : public ByteStream {
 public:
  BodyStream(Connection& connection, std::string already_read);

  std::size_t read(char* buffer, std::size_t size) override;

 private:
  Connection& connection_;
  std::string already_read_;
  std::size_t already_read_position_ = 0;
  bool ended_ = false;
};

}  // namespace spinwatch::intake
