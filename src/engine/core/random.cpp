// xoshiro256** seeded through splitmix64, with unbiased bounded integers by rejection.
#include "engine/core/random.h"

namespace engine {

namespace {
// Takes x by reference and moves it on by a fixed odd step, so repeated calls in reseed each
// return a different word.
uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

// The mixing is one-to-one and its four inputs differ, so at most one state word is zero, whatever
// the seed. All four being zero would make next_u64 return 0 forever.
void Random::reseed(uint64_t seed) {
  for (auto& word : state_) word = splitmix64(seed);
}

uint64_t Random::next_u64() {
  const uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

int32_t Random::range(int32_t a, int32_t b) {
  if (b <= a) return a;
  // Widened first because b - a can overflow int32_t. For range(0, 10) the threshold is 6: draws 0
  // to 5 are redrawn.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  // Reject the 2^64 mod span lowest values, which would make some results more likely.
  const uint64_t threshold = (0 - span) % span;
  uint64_t value;
  do value = next_u64();
  while (value < threshold);
  return static_cast<int32_t>(a + static_cast<int64_t>(value % span));
}

float Random::range(float a, float b) {
  const double unit = static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0);
  float value = static_cast<float>(a + (b - a) * unit);
  // Rounding to float can land exactly on b, which the half-open range excludes.
  return value < b ? value : a;
}

}  // namespace engine
