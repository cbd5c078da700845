// The generator's output format: a whole sound as the bytes of a 16-bit PCM WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generated_sound.h"

namespace sound_generator {

std::vector<uint8_t> wav_bytes(const GeneratedSound& sound);

// Writes the file; false (with errno set) when it cannot be written.
bool write_wav(const std::string& path, const GeneratedSound& sound);

}  // namespace sound_generator
