// RIFF/WAVE encoding for the generator: one "fmt " chunk (PCM, 16 bits) and one "data" chunk,
// little-endian whatever the machine.
#include "wav_file.h"

#include <cstdio>

namespace sound_generator {
namespace {

// Builds a whole WAV file in memory, then writes it with one call. The put helpers only append, so
// the order of calls in wav_bytes is the layout of the file. put_text takes exactly four
// characters, the size of a chunk tag.
void put_text(std::vector<uint8_t>& out, const char* text) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(text[i]));
}

void put_u16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xff));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  put_u16(out, value & 0xffff);
  put_u16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> wav_bytes(const GeneratedSound& sound) {
  const uint32_t data_bytes = static_cast<uint32_t>(sound.samples.size() * 2);
  const uint32_t channels = static_cast<uint32_t>(sound.channels);
  const uint32_t rate = static_cast<uint32_t>(sound.sample_rate);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  put_text(out, "RIFF");
  // The size leaves out the "RIFF" tag and itself: 44 header bytes less 8 is 36.
  put_u32(out, 36 + data_bytes);
  put_text(out, "WAVE");
  put_text(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, rate);
  put_u32(out, rate * channels * 2);
  put_u16(out, channels * 2);
  put_u16(out, 16);
  put_text(out, "data");
  put_u32(out, data_bytes);
  // The cast keeps the two's complement bits: -2 becomes 0xfffe, stored as fe ff.
  for (int16_t sample : sound.samples) put_u16(out, static_cast<uint16_t>(sample));
  return out;
}

bool write_wav(const std::string& path, const GeneratedSound& sound) {
  const std::vector<uint8_t> bytes = wav_bytes(sound);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so the file is closed even after a short write, and a failed final flush
  // also returns false.
  return std::fclose(file) == 0 && written;
}

}  // namespace sound_generator
