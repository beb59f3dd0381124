#pragma once

#include <stdexcept>

namespace spinwatch::overlay {

// The overlay's address cannot be opened: not an address, a port out of
// range, in use, not permitted. The message says which and where.
class WebBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace spinwatch::overlay
