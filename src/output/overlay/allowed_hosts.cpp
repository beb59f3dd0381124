#include "output/overlay/allowed_hosts.h"

#include <asio.hpp>

#include "text/ascii_case.h"

namespace spinwatch::output::overlay {
namespace {

// The address part of a Host value without its ":PORT", or nothing when the
// port is not 1 to 5 digits.
bool split_port(std::string_view host, std::string_view& address) {
  const std::size_t bracket = host.rfind(']');
  const std::size_t colon = host.rfind(':');
  address = host;
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return true;
  const std::string_view port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  address = host.substr(0, colon);
  return true;
}

// An IPv4 address in dotted decimal, or a bracketed IPv6 address, each in the
// one form a browser's URL parser leaves it in ("0x7f.1" and "[::0:1]" are
// not: a browser would send 127.0.0.1 and [::1]).
bool is_canonical_address(std::string_view address) {
  std::error_code ec;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    const std::string inner(address.substr(1, address.size() - 2));
    const asio::ip::address_v6 v6 = asio::ip::make_address_v6(inner, ec);
    return !ec && v6.to_string() == inner;
  }
  const std::string text(address);
  const asio::ip::address_v4 v4 = asio::ip::make_address_v4(text, ec);
  return !ec && v4.to_string() == text;
}

}  // namespace

AllowedHosts::AllowedHosts(std::string listen_address) : any_address_(false) {
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(listen_address, ec);
  if (ec) return;  // not an address: the server refuses to open anyway
  any_address_ = address.is_unspecified();
  own_ = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

bool AllowedHosts::allows(std::string_view host) const {
  std::string_view address;
  if (!split_port(host, address) || address.empty()) return false;
  if (text::equals_ignoring_ascii_case(address, "localhost")) return true;
  if (address == "127.0.0.1" || address == "[::1]") return true;
  if (!own_.empty() && address == own_) return true;
  return any_address_ && is_canonical_address(address);
}

}  // namespace spinwatch::output::overlay
