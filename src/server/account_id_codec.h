// Account ids as players see them. Storage numbers accounts 1, 2, 3, ... so that a new account
// lands at the end of its b-trees; on the wire each id goes through a keyed permutation of the
// 64-bit values (a four-round Feistel network keyed from the server secret), so ids look random,
// do not tell how many players there are and cannot be counted through. Not encryption: the
// aim is only that ids give nothing away.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/storage.h"

namespace ducktrail::server {

class AccountIdCodec {
 public:
  explicit AccountIdCodec(std::string_view secret);

  std::string text(AccountId account) const;  // 16 upper-case hex digits
  // False unless `text` is 16 hex digits. A well-formed text that names no possible account
  // gives 0, which no account has.
  bool parse(std::string_view text, AccountId& account) const;

 private:
  std::uint64_t permute(std::uint64_t value) const;
  std::uint64_t unpermute(std::uint64_t value) const;

  std::array<std::uint64_t, 4> round_keys_{};
};

// Reads exactly 16 hexadecimal digits (either case) as one 64-bit value.
bool parse_hex64(std::string_view text, std::uint64_t& value);

}  // namespace ducktrail::server
