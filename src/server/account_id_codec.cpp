// The Feistel rounds: (left, right) -> (right, left ^ f(right)), undone in reverse order. The
// round function is a 64-bit finaliser (splitmix64) of the half and the round key.
#include "server/account_id_codec.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "server/crypto.h"

namespace ducktrail::server {
namespace {

// This need not be reversible: decoding recomputes the same value from the same half and key, and
// the second xor cancels the first.
std::uint32_t round_function(std::uint32_t half, std::uint64_t key) {
  std::uint64_t z = (half ^ key) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

// HMAC-SHA256 gives 32 bytes, exactly four 8-byte round keys. A changed secret or label changes
// the ids players already hold, and their old texts no longer lead to their accounts.
AccountIdCodec::AccountIdCodec(std::string_view secret) {
  const std::string keys = hmac_sha256(secret, "ducktrail account ids");
  std::memcpy(round_keys_.data(), keys.data(), sizeof round_keys_);
}

// Each round can be undone, so two accounts never share an id.
std::uint64_t AccountIdCodec::permute(std::uint64_t value) const {
  std::uint32_t left = static_cast<std::uint32_t>(value >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(value);
  for (const std::uint64_t key : round_keys_) {
    const std::uint32_t next = left ^ round_function(right, key);
    left = right;
    right = next;
  }
  return (static_cast<std::uint64_t>(left) << 32) | right;
}

std::uint64_t AccountIdCodec::unpermute(std::uint64_t value) const {
  std::uint32_t left = static_cast<std::uint32_t>(value >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(value);
  // Keys run last to first. The left half holds what was the right half before the round, so the
  // round function sees the input it had in permute.
  for (auto key = round_keys_.rbegin(); key != round_keys_.rend(); ++key) {
    const std::uint32_t previous = right ^ round_function(left, *key);
    right = left;
    left = previous;
  }
  return (static_cast<std::uint64_t>(left) << 32) | right;
}

// Zero padding keeps small values at the 16 digits that parse insists on; the 17th char holds the
// terminator.
std::string AccountIdCodec::text(AccountId account) const {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64, permute(static_cast<std::uint64_t>(account)));
  return text;
}

bool parse_hex64(std::string_view text, std::uint64_t& value) {
  if (text.size() != 16) return false;
  value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    if (digit < 0) return false;
    // Sixteen digits of 4 bits fill 64 bits exactly, so this cannot overflow. For a text ending in
    // "1F" after zeros: 1, then 1 * 16 + 15 = 31.
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return true;
}

bool AccountIdCodec::parse(std::string_view text, AccountId& account) const {
  std::uint64_t value = 0;
  if (!parse_hex64(text, value)) return false;
  const std::uint64_t stored = unpermute(value);
  // Values beyond the AccountId range become 0 and still return true, so read_profile can answer
  // 400 for malformed text and 404 for an unknown account.
  account = stored <= static_cast<std::uint64_t>(std::numeric_limits<AccountId>::max())
                ? static_cast<AccountId>(stored)
                : 0;
  return true;
}

}  // namespace ducktrail::server
