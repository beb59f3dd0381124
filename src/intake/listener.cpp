#include "spinwatch/listener.h"

#include <utility>

namespace spinwatch {

// Stores the settings unchanged: nothing is checked or opened before start().
Listener::Listener(ListenerOptions options) : options_(std::move(options)) {}

}  // namespace spinwatch
