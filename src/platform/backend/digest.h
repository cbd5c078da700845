// The two pieces of cryptography the outbox needs, behind one header so each platform brings its
// own: OpenSSL on the desktop (openssl_digest.cpp), a portable SHA-256 and the browser's random
// source in the browser (browser_digest.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace platform {

// The SHA-256 digest of `text`.
std::array<unsigned char, 32> sha256_digest(const std::string& text);

// Fills `bytes` from the system's cryptographic random source.
void fill_random_bytes(unsigned char* bytes, size_t count);

}  // namespace platform
