#pragma once

#include <stdexcept>

namespace spinwatch::intake {

// A source stream that cannot be read as Ogg pages or Vorbis comment headers.
// It ends the connection it came from.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace spinwatch::intake
