// How many logins and new accounts the server lets one client address or one device make:
// token buckets, each a rate and a burst. Only settings live here (ServerOptions holds them);
// the buckets themselves are login_limits.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ducktrail::server {

// One token bucket's shape: `burst` requests at once after a quiet spell, then `per_second`
// on average. A rate of 0 takes the limit away.
struct RateLimit {
  double per_second = 0;
  std::uint32_t burst = 1;
  bool limits() const { return per_second > 0; }
};

struct LoginLimitSettings {
  // Phones behind carrier NAT share a few public addresses, many players to one address, so
  // the logins of an address are limited loosely: the limit is there to stop a flood.
  RateLimit login_per_address{20, 200};
  // A phone logs in once per start of the game and again when its ticket runs out.
  RateLimit login_per_device{0.1, 20};
  // Each account costs a row for good, so new accounts per address are held tighter than logins
  // (a device id makes one account at most, so devices need no bucket of their own for this).
  RateLimit account_creation_per_address{0.2, 60};
  // Buckets each limit keeps at most (about 24 bytes each, allocated when the server starts).
  // Past that, the bucket closest to full is dropped for a new one: a flood of distinct
  // addresses or devices can only give buckets back their tokens, never lock anybody out.
  std::size_t max_buckets = 65536;

  // No limits at all: the game's own backend, which serves one device on loopback.
  static LoginLimitSettings unlimited() {
    LoginLimitSettings settings;
    settings.login_per_address.per_second = 0;
    settings.login_per_device.per_second = 0;
    settings.account_creation_per_address.per_second = 0;
    return settings;
  }
};

}  // namespace ducktrail::server
