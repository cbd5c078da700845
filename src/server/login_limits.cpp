// Keys of addresses and devices, and the rounding of a bucket's wait to Retry-After seconds.
#include "server/login_limits.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cstring>
#include <functional>

namespace ducktrail::server {
namespace {

// A wait of zero or less means the token was taken and gives no refusal. Any longer wait becomes
// whole seconds, so 1.2 s is reported as 2.
std::optional<LoginLimits::Throttled> throttled(const char* limit, RateLimiter::Clock::duration wait) {
  if (wait <= RateLimiter::Clock::duration::zero()) return std::nullopt;
  // Rounded up: a client that waits as long as it is told finds a token.
  auto seconds = std::chrono::ceil<std::chrono::seconds>(wait);
  if (seconds < std::chrono::seconds(1)) seconds = std::chrono::seconds(1);
  // Only the pointer to the name is kept, so `limit` must outlive the refusal; the callers here
  // pass string literals.
  return LoginLimits::Throttled{limit, seconds};
}

// Big-endian: the first byte ends up in the top bits, so 20 01 0d b8 and four zero bytes give
// 0x20010db800000000. The caller must supply at least eight bytes.
std::uint64_t first_eight_bytes(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

// Each limit has its own table of up to max_buckets, so the three together may hold three times
// that.
LoginLimits::LoginLimits(const LoginLimitSettings& settings, const RateLimiter::Now& now)
    : login_per_address_(settings.login_per_address, settings.max_buckets, now),
      login_per_device_(settings.login_per_device, settings.max_buckets, now),
      account_creation_per_address_(settings.account_creation_per_address, settings.max_buckets, now) {}

std::optional<LoginLimits::Throttled> LoginLimits::take_login_from(const std::string& client_address) {
  return throttled("login_per_address", login_per_address_.take(address_key(client_address)));
}

std::optional<LoginLimits::Throttled> LoginLimits::take_login_of(const std::string& device_hash) {
  return throttled("login_per_device", login_per_device_.take(device_key(device_hash)));
}

// Uses the same key as take_login_from but a separate limiter, so taking here leaves the address's
// login tokens alone.
std::optional<LoginLimits::Throttled> LoginLimits::take_account_from(const std::string& client_address) {
  return throttled("account_creation_per_address",
                   account_creation_per_address_.take(address_key(client_address)));
}

// The key is computed afresh, so the address must lead to the same key as the one given to
// take_account_from.
void LoginLimits::give_back_account_of(const std::string& client_address) {
  account_creation_per_address_.give_back(address_key(client_address));
}

RateLimiter::Key LoginLimits::address_key(const std::string& address) {
  boost::system::error_code error;
  const auto parsed = boost::asio::ip::make_address(address, error);
  // The first half of the key tells the kinds apart (0 text, 4 IPv4, 6 IPv6), so a hash cannot
  // collide with an address.
  if (error) return {0, std::hash<std::string>{}(address)};
  if (parsed.is_v4()) return {4, parsed.to_v4().to_uint()};
  const auto v6 = parsed.to_v6();
  if (v6.is_v4_mapped())
    return {4, boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_uint()};
  const auto bytes = v6.to_bytes();
  return {6, first_eight_bytes(bytes.data())};
}

RateLimiter::Key LoginLimits::device_key(const std::string& device_hash) {
  // A hash shorter than 16 bytes is padded with zeros; bytes past the sixteenth do not count.
  unsigned char bytes[16] = {};
  std::memcpy(bytes, device_hash.data(), std::min<std::size_t>(device_hash.size(), sizeof bytes));
  return {first_eight_bytes(bytes), first_eight_bytes(bytes + 8)};
}

}  // namespace ducktrail::server
