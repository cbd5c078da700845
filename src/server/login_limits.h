// The rate limits of the login route: logins per client address and per device, and new
// accounts per client address, each a RateLimiter. Addresses are keyed as IPv4 addresses and
// IPv6 /64 networks (one subscriber's prefix: a client that hops between the addresses of its
// own network is still one client).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "server/login_limit_settings.h"
#include "server/rate_limiter.h"

namespace ducktrail::server {

class LoginLimits {
 public:
  explicit LoginLimits(const LoginLimitSettings& settings,
                       const RateLimiter::Now& now = RateLimiter::Clock::now);

  // A refusal: the limit that was reached (its name goes into the error's details) and the
  // whole seconds until it lets the next request through (at least 1).
  struct Throttled {
    const char* limit;
    std::chrono::seconds retry_after;
  };

  // Each takes one token of its limit, or refuses and takes nothing.
  std::optional<Throttled> take_login_from(const std::string& client_address);
  std::optional<Throttled> take_login_of(const std::string& device_hash);
  std::optional<Throttled> take_account_from(const std::string& client_address);
  // The new-account token of a login that found the device already had an account.
  void give_back_account_of(const std::string& client_address);

  // An address's key: the IPv4 address, the IPv6 address's first 64 bits, or for text that is
  // no address a hash of the text.
  static RateLimiter::Key address_key(const std::string& address);
  static RateLimiter::Key device_key(const std::string& device_hash);  // its first 128 bits

 private:
  RateLimiter login_per_address_;
  RateLimiter login_per_device_;
  RateLimiter account_creation_per_address_;
};

}  // namespace ducktrail::server
