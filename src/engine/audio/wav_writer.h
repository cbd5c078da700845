// Streams 16-bit PCM to a WAV file as it is produced (the virtual-clock capture). After every
// write the header's sizes are brought up to date and the file is flushed, so a process that
// dies mid-run leaves a valid file that lacks at most the write in progress.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/result.h"

namespace engine::audio {

class WavWriter {
 public:
  // Creates (or truncates) the file and writes a header for no samples yet.
  static Result<WavWriter> create(const std::filesystem::path& path, int sample_rate, int channels);

  // Appends whole frames of interleaved samples.
  Result<> write(std::span<const int16_t> interleaved);
  // Finishes the file; later writes fail. Safe to call twice.
  Result<> close();

  uint64_t frames_written() const { return frames_written_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  WavWriter(std::filesystem::path path, std::FILE* file, int channels);
  Result<> update_header();
  Error failure(const char* what) const;

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  int channels_;
  uint64_t frames_written_ = 0;
  std::vector<uint8_t> bytes_;  // reused: little-endian copy of each write
};

}  // namespace engine::audio
