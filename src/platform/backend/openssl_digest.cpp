// SHA-256 and random bytes from OpenSSL, with std::random_device should its generator fail.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>

#include "platform/backend/digest.h"

namespace platform {

std::array<unsigned char, 32> sha256_digest(const std::string& text) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

void fill_random_bytes(unsigned char* bytes, size_t count) {
  if (RAND_bytes(bytes, static_cast<int>(count)) == 1) return;
  std::random_device device;
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

}  // namespace platform
