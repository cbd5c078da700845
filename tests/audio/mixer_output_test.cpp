// Where the mixer's sound goes: SDL's device (or its dummy driver where there is none), or
// the virtual clock, whose frames hold exactly their share of samples and can be captured to
// a WAV file; and opening from a sounds folder, whose bad files are clear errors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_test_support.h"

namespace {

using namespace audio_test;

TEST(MixerOutput, VirtualClockFramesHoldExactlyTheirSamples) {
  struct Case {
    const char* name;
    double seconds;
    int frames;
    uint64_t expected_samples;
  };
  const Case cases[] = {
      {"1/45 s", 1.0 / 45.0, 45, 44100},
      {"1/45 s given as a float, for minutes", static_cast<double>(1.0f / 45.0f), 45 * 60 * 5,
       44100ull * 60 * 5},
      {"1/60 s", 1.0 / 60.0, 120, 88200},
      {"1/144 s, a fraction of a sample carried", 1.0 / 144.0, 144, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioMixer mixer = open_mixer(virtual_clock(), SoundBank{});
    uint64_t total = 0;
    for (int f = 0; f < c.frames; ++f) total += mixer.render_frame(c.seconds).size() / kChannels;
    EXPECT_EQ(total, c.expected_samples);
    EXPECT_EQ(mixer.frames_rendered(), c.expected_samples);
  }
}

TEST(MixerOutput, CaptureHoldsExactlyWhatWasMixed) {
  TempFolder folder;
  SoundBank bank;
  bank.set_sound(SoundId::quack, counting_clip(3000));
  bank.set_music(MusicId::menu, constant_clip(-2000, 44100));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  ASSERT_TRUE(mixer.capture_to(folder / "out.wav").ok());
  std::vector<int16_t> heard;
  mixer.set_music(MusicId::menu);
  for (int f = 0; f < 20; ++f) {
    if (f == 4) mixer.play(SoundId::quack);
    const auto samples = frame(mixer);
    heard.insert(heard.end(), samples.begin(), samples.end());
  }
  const auto bytes = read_bytes(folder / "out.wav");
  EXPECT_EQ(read_u32(bytes, 40), 20u * 980u * 4u) << "the header counts every frame before the capture ends";
  ASSERT_TRUE(mixer.stop_capture().ok());
  frame(mixer);  // after the capture: not written
  auto captured = load_wav(folder / "out.wav");
  ASSERT_TRUE(captured.ok()) << captured.error().message;
  EXPECT_EQ(captured->frames(), 20u * 980u);
  EXPECT_EQ(captured->samples, heard);
}

TEST(MixerOutput, CaptureErrorsNameTheFile) {
  TempFolder folder;
  for (AudioOutput output : {AudioOutput::virtual_clock, AudioOutput::device}) {
    AudioSettings settings = virtual_clock();
    settings.output = output;
    AudioMixer mixer = open_mixer(settings, SoundBank{});
    const auto unwritable = folder / "no_such_folder" / "out.wav";
    auto refused = mixer.capture_to(unwritable);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find(unwritable.string()), std::string::npos)
        << refused.error().message;
    mixer.write_capture();  // nothing to write to: no harm
    EXPECT_TRUE(mixer.stop_capture().ok()) << "no capture is under way";
  }
  AudioMixer mixer = open_mixer(virtual_clock(), SoundBank{});
  ASSERT_FALSE(mixer.capture_to(folder / "no_such_folder" / "out.wav").ok());
  EXPECT_EQ(mixer.render_frame(kFrame).size(), 980u * kChannels) << "mixing goes on";
}

// The device's own thread mixes at its own pace; the capture holds what it mixed, sample for
// sample: silence until the command reached a buffer, then the clip at its bank level.
TEST(MixerOutput, DeviceCaptureHoldsWhatTheDeviceMixed) {
  TempFolder folder;
  SoundBank bank;
  bank.set_sound(SoundId::quack, constant_clip(1000, 44100));
  auto mixer = AudioMixer::open(AudioSettings{}, std::move(bank));
  ASSERT_TRUE(mixer.ok()) << mixer.error().message;
  ASSERT_TRUE(mixer->capture_to(folder / "device.wav").ok());
  mixer->play(SoundId::quack);
  for (int i = 0; i < 15; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mixer->write_capture();
  }
  ASSERT_TRUE(mixer->stop_capture().ok());
  mixer->write_capture();  // after the capture: nothing more is written

  auto captured = load_wav(folder / "device.wav");
  ASSERT_TRUE(captured.ok()) << captured.error().message;
  ASSERT_GT(captured->frames(), 2048u) << "the device mixed for 0.3 s";
  const auto& samples = captured->samples;
  const auto first_sound = std::find(samples.begin(), samples.end(), 900);
  ASSERT_NE(first_sound, samples.end()) << "the quack at 0.9 of 1000";
  EXPECT_TRUE(std::all_of(samples.begin(), first_sound, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::all_of(first_sound, samples.end(), [](int16_t s) { return s == 900; }));
}

TEST(MixerOutput, DeviceOutputOpensAndPlaysWithOrWithoutASoundCard) {
  SoundBank bank;
  bank.set_sound(SoundId::quack, constant_clip(1000, 4410));
  bank.set_music(MusicId::menu, constant_clip(1000, 44100));
  auto mixer = AudioMixer::open(AudioSettings{}, std::move(bank));
  ASSERT_TRUE(mixer.ok()) << mixer.error().message;
  EXPECT_FALSE(mixer->output_name().empty());
  EXPECT_NE(mixer->output_name(), "virtual clock");
  // The audio thread mixes while the main thread sends commands.
  mixer->set_music(MusicId::menu);
  for (int i = 0; i < 20; ++i) {
    mixer->play(SoundId::quack);
    mixer->set_paused(i % 2 == 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  AudioMixer moved = std::move(*mixer);  // the handle moves; the audio thread's state does not
  moved.set_music(MusicId::none);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(MixerOutput, OpeningFromAFolderNamesTheFileThatFailed) {
  TempFolder folder;
  // Every file of the bank, copied from the build's sounds, then one of them spoilt.
  for (const auto& entry : std::filesystem::directory_iterator(generated_sounds()))
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename().string());
  AudioSettings settings = virtual_clock();
  settings.sounds_folder = folder.path();
  ASSERT_TRUE(AudioMixer::open(settings).ok());

  write_bytes(folder / "coin.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
  auto corrupt = AudioMixer::open(settings);
  ASSERT_FALSE(corrupt.ok());
  EXPECT_NE(corrupt.error().message.find((folder / "coin.wav").string()), std::string::npos)
      << corrupt.error().message;

  std::filesystem::remove(folder / "run_music.wav");
  write_bytes(folder / "coin.wav", read_bytes(generated_sounds() / "coin.wav"));
  auto missing = AudioMixer::open(settings);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find((folder / "run_music.wav").string()), std::string::npos)
      << missing.error().message;
}

}  // namespace
