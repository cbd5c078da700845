// Address parsing with Asio's address type, which knows both families and their textual forms.
#include "server/client_address.h"

#include <boost/asio/ip/address.hpp>
#include <stdexcept>

namespace ducktrail::server {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string canonical_address(std::string_view text) {
  boost::system::error_code error;
  auto address = boost::asio::ip::make_address(std::string(trimmed(text)), error);
  if (error) return {};
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses) {
  for (const auto& text : addresses) {
    const std::string canonical = canonical_address(text);
    if (canonical.empty()) throw std::invalid_argument("trusted proxy \"" + text + "\" is not an IP address");
    addresses_.insert(canonical);
  }
}

std::string TrustedProxies::client_of(const std::string& peer,
                                      const std::vector<std::string_view>& forwarded_for) const {
  if (forwarded_for.empty() || !contains(peer)) return peer;
  // Several headers are one list in order; the proxy appended its hop to the end of it.
  std::string_view last = forwarded_for.back();
  const auto comma = last.rfind(',');
  if (comma != std::string_view::npos) last = last.substr(comma + 1);
  const std::string client = canonical_address(last);
  return client.empty() ? peer : client;
}

}  // namespace ducktrail::server
