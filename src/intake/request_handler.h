#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "intake/connection.h"
#include "spinwatch/metadata.h"

namespace spinwatch::intake {

using CallbackList = std::vector<TrackCallback>;

// Serves one source connection: reads the request head, answers it and, for
// SOURCE, reports every Vorbis comment header of the stream to the callbacks.
class TraktorHandler {
 public:
  // `callbacks` is referred to, not copied: it must outlive the handler.
  TraktorHandler(const CallbackList& callbacks, Connection& connection);

  // Reads the head and dispatches on the method. Failures inside do_SOURCE
  // propagate unchanged.
  void handle();

  void do_SOURCE();

 private:
  const CallbackList& callbacks_;
  Connection& connection_;
};

// Makes one handler per accepted connection, all bound to the same list.
using RequestHandlerFactory = std::function<std::unique_ptr<TraktorHandler>(Connection&)>;

RequestHandlerFactory create_request_handler(const CallbackList& callbacks);

}  // namespace spinwatch::intake
