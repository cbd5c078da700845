// OpenSSL one-shot calls behind small string-in, string-out functions.
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace ducktrail::server {

// Returns the 32 raw bytes, not hex; use to_hex for text.
std::string sha256(std::string_view data) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  // The buffer has room for the largest digest OpenSSL produces and is cut to the length HMAC
  // reports, 32 bytes here.
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(),
            reinterpret_cast<unsigned char*>(digest.data()), &length)) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  digest.resize(length);
  return digest;
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  // On failure the buffer may still be all zeros, so throw rather than hand out predictable bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return bytes;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ; only unequal lengths return early.
bool same_digest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // The bytes are read as unsigned because a negative char would index before the table. Byte 0xAF
  // gives 'a' (10), then 'f' (15).
  for (unsigned char byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

// Takes either letter case, and empty input succeeds with empty output. An odd length leaves
// `bytes` untouched, but a bad digit leaves the part decoded so far. "4a" gives 4 * 16 + 10 = 74.
bool from_hex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

}  // namespace ducktrail::server
