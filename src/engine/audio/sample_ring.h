// A fixed-size single-producer, single-consumer ring of samples: SDL's audio thread pushes what
// the device mixed, the game's main thread takes it out to the capture file. Lock-free, and
// allocation-free after construction, so the audio callback never waits on the game or a disk.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::audio {

class SampleRing {
 public:
  // `capacity` samples, a power of two.
  explicit SampleRing(size_t capacity) : samples_(capacity), mask_(capacity - 1) {}

  // Producer only: all `count` samples, or none when they do not fit (false).
  bool push(const int16_t* samples, size_t count) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (samples_.size() - (tail - head_.load(std::memory_order_acquire)) < count) return false;
    for (size_t i = 0; i < count; ++i) samples_[(tail + i) & mask_] = samples[i];
    tail_.store(tail + count, std::memory_order_release);
    return true;
  }

  // Consumer only: appends every sample waiting to `out`.
  void pop_all(std::vector<int16_t>& out) {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    for (size_t at = head; at != tail; ++at) out.push_back(samples_[at & mask_]);
    head_.store(tail, std::memory_order_release);
  }

 private:
  std::vector<int16_t> samples_;
  const size_t mask_;
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace engine::audio
