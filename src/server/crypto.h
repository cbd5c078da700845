// Hashing and randomness for credentials, on OpenSSL: SHA-256 digests of session tickets,
// HMAC-SHA-256 of device ids under the server secret, and random bytes from the OS generator.
#pragma once

#include <string>
#include <string_view>

namespace ducktrail::server {

std::string sha256(std::string_view data);                             // 32 raw bytes
std::string hmac_sha256(std::string_view key, std::string_view data);  // 32 raw bytes
std::string random_bytes(std::size_t count);                           // throws if the generator fails
bool same_digest(std::string_view a, std::string_view b);              // constant time for equal sizes
std::string to_hex(std::string_view bytes);
// Decodes lower- or upper-case hex; returns false on an odd length or a non-hex character.
bool from_hex(std::string_view hex, std::string& bytes);

}  // namespace ducktrail::server
