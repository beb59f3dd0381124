/*
 * Makes one guest per call, its type chosen by the door the connection came through.
 */
#include "intake/any_source.h"

#include <cstdint>
#include <memory>

#include "intake/http_guest.h"
#include "intake/icy_guest.h"

namespace spinwatch::intake {

platform::GuestFactory create_any_source_guests(const CallbackList& callbacks,
                                                const std::optional<std::string>& password) {
  // The counter lives in the closure, so both doors share it; a copy of the factory would count on
  // separately.
  return [&callbacks, &password,
          count = std::uint64_t{0}](std::size_t door) mutable -> std::unique_ptr<platform::Guest> {
    if (door == 0) return std::make_unique<HttpGuest>(callbacks, password, ++count);
    return std::make_unique<IcyGuest>(callbacks, password, ++count);
  };
}

}  // namespace spinwatch::intake
