// The streaming WAV writer: a 44-byte RIFF/WAVE header (PCM, 16 bits) then the samples,
// little-endian whatever the machine.
#include "engine/audio/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace engine::audio {
namespace {

constexpr long kHeaderBytes = 44;

// Stores the low 16 bits, low byte first: 0x1234 becomes 34 12.
void put_u16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value & 0xff);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

void put_u32(uint8_t* at, uint32_t value) {
  put_u16(at, value & 0xffff);
  put_u16(at + 2, value >> 16);
}

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, std::FILE* file, int channels)
    : path_(std::move(path)), file_(file), channels_(channels) {}

// Call it straight after the failing call, before another can overwrite errno.
Error WavWriter::failure(const char* what) const {
  return Error{path_.string() + ": " + what + ": " + std::strerror(errno)};
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, int sample_rate, int channels) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return Error{path.string() + ": cannot create WAV file: " + std::strerror(errno)};
  // The writer owns the file from here, so the error return below closes it too.
  WavWriter writer(path, file, channels);
  uint8_t header[kHeaderBytes];
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out the 8 bytes up to its own end: 44 - 8 = 36 with no samples.
  put_u32(header + 4, 36);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, 16);
  put_u16(header + 20, 1);  // PCM
  put_u16(header + 22, static_cast<uint32_t>(channels));
  put_u32(header + 24, static_cast<uint32_t>(sample_rate));
  put_u32(header + 28, static_cast<uint32_t>(sample_rate * channels * 2));
  put_u16(header + 32, static_cast<uint32_t>(channels * 2));
  put_u16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  put_u32(header + 40, 0);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header || std::fflush(file) != 0)
    return writer.failure("cannot write WAV header");
  return writer;
}

Result<> WavWriter::write(std::span<const int16_t> interleaved) {
  if (!file_) return Error{path_.string() + ": WAV file already closed"};
  // The RIFF sizes are 32-bit: a WAV file ends at 4 GiB (6.7 hours of stereo at 44.1 kHz).
  const uint64_t data_bytes = (frames_written_ * static_cast<uint64_t>(channels_) + interleaved.size()) * 2;
  // The RIFF field holds the data bytes plus 36, hence the margin. Testing before writing leaves a
  // full file as it was.
  if (data_bytes > UINT32_MAX - 36) return Error{path_.string() + ": WAV file full (4 GiB)"};
  bytes_.resize(interleaved.size() * 2);
  for (size_t i = 0; i < interleaved.size(); ++i)
    put_u16(&bytes_[2 * i], static_cast<uint16_t>(interleaved[i]));
  if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_.get()) != bytes_.size())
    return failure("cannot write samples");
  // Counted only after a full write: 1,960 stereo samples add 980 frames. A leftover sample would
  // be in the file but not in the count, so callers must pass whole frames.
  frames_written_ += interleaved.size() / static_cast<size_t>(channels_);
  return update_header();
}

// Rewrites both sizes in place: after 980 stereo frames, 3,956 at offset 4 and 3,920 at offset 40.
Result<> WavWriter::update_header() {
  const uint64_t data_bytes = frames_written_ * static_cast<uint64_t>(channels_) * 2;
  uint8_t size[4];
  std::FILE* file = file_.get();
  put_u32(size, static_cast<uint32_t>(36 + data_bytes));
  if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file) != 4)
    return failure("cannot update header");
  put_u32(size, static_cast<uint32_t>(data_bytes));
  if (std::fseek(file, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file) != 4)
    return failure("cannot update header");
  // Back to the end, because the next write appends at the current position.
  if (std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0) return failure("cannot flush");
  return {};
}

Result<> WavWriter::close() {
  if (!file_) return {};
  // release() empties file_ before the close, so even after a failed one the destructor does not
  // close again, write reports a closed file and a second close succeeds.
  const bool closed = std::fclose(file_.release()) == 0;
  if (!closed) return failure("cannot close");
  return {};
}

}  // namespace engine::audio
