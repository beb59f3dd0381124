#pragma once

#include "text/failure.h"

namespace spinwatch::output::overlay {

// The overlay's address cannot be opened: not an address, a port out of
// range, in use, not permitted. The message says which and where.
class WebBindError : public text::Failure {
 public:
  using text::Failure::Failure;
};

}  // namespace spinwatch::output::overlay
