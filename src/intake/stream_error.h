#pragma once

#include "spinwatch/failure.h"

namespace spinwatch::intake {

// A source stream that cannot be read as Ogg pages or comment headers.
// It ends the connection it came from.
class StreamError : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace spinwatch::intake
