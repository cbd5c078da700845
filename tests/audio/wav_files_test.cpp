// WAV files in and out: loading converts any rate and channel count to the mixer's format;
// a missing or broken file is an error that names it; the streaming writer keeps a valid
// header after every write, so a capture cut short is still readable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio_test_support.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/wav_writer.h"
#include "generated_sound.h"
#include "wav_file.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using namespace audio_test;

// A 1 kHz tone at `rate` Hz, mono, as a WAV file's bytes.
std::vector<uint8_t> tone_wav(int rate, double seconds) {
  sound_generator::GeneratedSound tone;
  tone.sample_rate = rate;
  tone.channels = 1;
  const size_t frames = static_cast<size_t>(rate * seconds);
  for (size_t i = 0; i < frames; ++i)
    tone.samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(kTwoPi * 1000.0 * i / rate))));
  return sound_generator::wav_bytes(tone);
}

TEST(WavLoading, ConvertsMonoAtAnyRateToStereoAtTheMixRate) {
  TempFolder folder;
  for (int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const auto path = folder / ("tone_" + std::to_string(rate) + ".wav");
    write_bytes(path, tone_wav(rate, 0.5));
    auto clip = load_wav(path);
    ASSERT_TRUE(clip.ok()) << clip.error().message;
    // Half a second at 44,100 Hz (a resampler may round the length by a few frames).
    EXPECT_NEAR(static_cast<double>(clip->frames()), 22050.0, 64.0);
    size_t crossings = 0;
    for (size_t i = 0; i + 1 < clip->frames(); ++i) {
      ASSERT_EQ(clip->samples[2 * i], clip->samples[2 * i + 1])
          << "mono not copied to both channels at " << i;
      crossings += (clip->samples[2 * i] < 0) != (clip->samples[2 * i + 2] < 0);
    }
    // Still a 1 kHz tone: two zero crossings a cycle, 500 cycles.
    EXPECT_NEAR(static_cast<double>(crossings), 1000.0, 10.0);
    EXPECT_NEAR(peak(clip->samples), 12000, 600);
  }
}

TEST(WavLoading, BadFilesAreErrorsThatNameTheFile) {
  TempFolder folder;
  auto valid = tone_wav(44100, 0.1);
  auto no_samples = tone_wav(44100, 0.0);
  auto truncated_header = std::vector<uint8_t>(valid.begin(), valid.begin() + 20);
  auto wrong_magic = valid;
  wrong_magic[0] = 'X';
  auto bad_format = valid;
  bad_format[20] = 0x55;  // format code 0x55 (MP3) inside a WAV: not something SDL decodes
  struct Case {
    std::string name;
    std::optional<std::vector<uint8_t>> bytes;  // none: the file does not exist
  };
  const Case cases[] = {
      {"missing.wav", std::nullopt},
      {"empty.wav", std::vector<uint8_t>{}},
      {"text.wav", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"truncated_header.wav", truncated_header},
      {"wrong_magic.wav", wrong_magic},
      {"bad_format.wav", bad_format},
      {"no_samples.wav", no_samples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    if (c.bytes) write_bytes(path, *c.bytes);
    auto clip = load_wav(path);
    ASSERT_FALSE(clip.ok());
    EXPECT_NE(clip.error().message.find(path.string()), std::string::npos) << clip.error().message;
  }
}

TEST(WavWriter, HeaderIsValidAfterEveryWriteAndTheFileReadsBack) {
  TempFolder folder;
  const auto path = folder / "capture.wav";
  auto writer = WavWriter::create(path, kSampleRate, kChannels);
  ASSERT_TRUE(writer.ok()) << writer.error().message;
  std::vector<int16_t> written;
  for (int write = 0; write < 3; ++write) {
    std::vector<int16_t> block(980 * kChannels);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(write * 1000 + i % 700 - 350);
    ASSERT_TRUE(writer->write(block).ok());
    written.insert(written.end(), block.begin(), block.end());
    // Not closed: what a crash would leave behind.
    const auto bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), 44 + written.size() * 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(read_u32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(read_u16(bytes, 20), 1);  // PCM
    EXPECT_EQ(read_u16(bytes, 22), kChannels);
    EXPECT_EQ(read_u32(bytes, 24), static_cast<uint32_t>(kSampleRate));
    EXPECT_EQ(read_u16(bytes, 34), 16);
    EXPECT_EQ(read_u32(bytes, 40), written.size() * 2);
    auto reread = load_wav(path);
    ASSERT_TRUE(reread.ok()) << reread.error().message;
    EXPECT_EQ(reread->samples, written);
  }
  EXPECT_EQ(writer->frames_written(), 3u * 980u);
  ASSERT_TRUE(writer->close().ok());
  EXPECT_TRUE(writer->close().ok()) << "closing twice";
  EXPECT_FALSE(writer->write(written).ok()) << "writing after close";
  EXPECT_EQ(read_bytes(path).size(), 44 + written.size() * 2);
}

TEST(WavWriter, AFileThatCannotBeCreatedIsAnErrorNamingIt) {
  TempFolder folder;
  const auto path = folder / "no_such_folder" / "capture.wav";
  auto writer = WavWriter::create(path, kSampleRate, kChannels);
  ASSERT_FALSE(writer.ok());
  EXPECT_NE(writer.error().message.find(path.string()), std::string::npos) << writer.error().message;
}

}  // namespace
