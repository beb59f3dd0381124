#pragma once

#include <string>
#include <string_view>

namespace spinwatch::output::overlay {

// Which Host a request may name: the overlay itself, never a name that some
// web page could point at this machine (a page that rebinds its own name to
// 127.0.0.1 would otherwise read the overlay as a page of its own origin).
// Allowed, each with or without ":PORT": localhost, 127.0.0.1, [::1], and the
// address the overlay listens on. Listening on every address (0.0.0.0 or ::),
// any IP address written as a browser writes it (dotted decimal, or the
// shortest bracketed IPv6 form) is allowed too; a name never is.
class AllowedHosts {
 public:
  // `listen_address`: the overlay's own address, as given with --web-host.
  explicit AllowedHosts(std::string listen_address);

  bool allows(std::string_view host) const;

 private:
  std::string own_;   // the listening address as a Host names it ("[::5]" for IPv6)
  bool any_address_;  // listening on every address
};

}  // namespace spinwatch::output::overlay
