// Who a request comes from. Directly connected clients are their peer address. Behind a reverse
// proxy every peer is the proxy, so for peers listed as trusted proxies the client is the last
// X-Forwarded-For hop: the one the proxy itself added. Hops a client wrote (the earlier ones)
// are never believed, and neither is the header from a peer that is not a trusted proxy.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ducktrail::server {

// The canonical text of an IPv4 or IPv6 address (an IPv4-mapped IPv6 address as IPv4), or ""
// when `text` is not an address.
std::string canonical_address(std::string_view text);

class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Throws std::invalid_argument naming the first entry that is not an IP address.
  explicit TrustedProxies(const std::vector<std::string>& addresses);

  bool empty() const { return addresses_.empty(); }
  bool contains(const std::string& canonical) const { return addresses_.count(canonical) != 0; }

  // The client of a request from `peer` (canonical) that carried `forwarded_for`, the values of
  // its X-Forwarded-For headers in order: the last hop when the peer is trusted and that hop is
  // an address, else the peer.
  std::string client_of(const std::string& peer, const std::vector<std::string_view>& forwarded_for) const;

 private:
  std::unordered_set<std::string> addresses_;
};

}  // namespace ducktrail::server
