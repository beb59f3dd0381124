#include "output/overlay/allowed_hosts.h"

#include <gtest/gtest.h>

namespace spinwatch::output::overlay {
namespace {

// The program's own test runs the default address; these are the others.
TEST(OverlayAllowedHosts, TheListeningAddressAndOnEveryAddressAnyAddressAsABrowserWritesIt) {
  struct Case {
    const char* listening;
    const char* host;
    bool allowed;
  };
  // A fixed address is matched by meaning: listening on fe80::0:1 admits [fe80::1], though never
  // without brackets. Under a wildcard the spelling itself counts: [2001:db8::7] passes, while
  // capitals, an uncompressed zero group, octal, hex or shortened IPv4 and DNS names are refused.
  const Case cases[] = {
      {"192.168.1.20", "192.168.1.20:8080", true},
      {"192.168.1.20", "192.168.1.21", false},
      {"192.168.1.20", "localhost", true},
      {"::1", "[::1]:8080", true},
      {"fe80::0:1", "[fe80::1]", true},
      {"fe80::1", "fe80::1", false},
      {"0.0.0.0", "10.0.0.7:8080", true},
      {"0.0.0.0", "[2001:db8::7]:8080", true},
      {"::", "10.0.0.7", true},
      {"0.0.0.0", "0.0.0.0", true},
      {"0.0.0.0", "[2001:DB8::7]", false},
      {"0.0.0.0", "[2001:db8:0::7]", false},
      {"0.0.0.0", "010.0.0.7", false},
      {"0.0.0.0", "10.7", false},
      {"0.0.0.0", "0x0a.0.0.7", false},
      {"0.0.0.0", "studio.local", false},
      {"0.0.0.0", "10.0.0.7.nip.example", false},
      {"0.0.0.0", "10.0.0.7:99999x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AllowedHosts(c.listening).allows(c.host), c.allowed) << c.listening << " " << c.host;
}

}  // namespace
}  // namespace spinwatch::output::overlay
