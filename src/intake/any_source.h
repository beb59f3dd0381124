#pragma once

#include <optional>
#include <string>

#include "intake/stream_body.h"
#include "platform/guest.h"

namespace spinwatch::intake {

// The guests of a server that takes any source client: HttpGuest on the main
// port (door 0), IcyGuest on the Shoutcast-style port beside it (door 1).
// Both arguments are referred to, not copied: they must outlive the factory.
// Connections are numbered from 1 over both doors.
platform::GuestFactory create_any_source_guests(const CallbackList& callbacks,
                                                const std::optional<std::string>& password);

}  // namespace spinwatch::intake
