#pragma once

namespace spinwatch::platform {

// Thrown out of a blocking read or write of a connection when the wake file
// descriptor becomes readable (SIGINT arrived). Deliberately not derived from
// std::exception, so that code which reports failed connections lets it pass
// on to whoever ends serving.
class Interrupted {
 public:
  const char* what() const noexcept { return "interrupted"; }
};

}  // namespace spinwatch::platform
