// A seeded uniform random source. The same seed gives the same sequence on every machine:
// the generator (xoshiro256**) and the range reduction are our own, not the standard
// library's distributions, whose results differ between implementations.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);

  // A uniform integer in the half-open range [a, b); a when b <= a.
  int32_t range(int32_t a, int32_t b);
  // A uniform float in [a, b).
  float range(float a, float b);
  uint64_t next_u64();

 private:
  uint64_t state_[4];
};

}  // namespace engine
