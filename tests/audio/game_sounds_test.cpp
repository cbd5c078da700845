// The game's own sounds through the mixer, captured the way `--audio-out` does it: each sound
// is heard from the frame it was played in, muted settings capture silence, the same script
// gives the same file, and the music joins end to start without a click.
#include <gtest/gtest.h>

#include <functional>

#include "audio_test_support.h"

namespace {

using namespace audio_test;

struct Script {
  bool effects = true;
  bool music = true;
  MusicId track = MusicId::none;
  std::vector<std::pair<int, SoundId>> plays;  // (frame, sound)
  int frames = 60;
};

// Runs the script on the generated sounds, capturing to `path`; returns the captured samples.
std::vector<int16_t> capture(const Script& script, const std::filesystem::path& path) {
  AudioSettings settings = virtual_clock();
  settings.sounds_folder = generated_sounds();
  settings.effects_enabled = script.effects;
  settings.music_enabled = script.music;
  auto mixer = AudioMixer::open(settings);
  EXPECT_TRUE(mixer.ok()) << mixer.error().message;
  if (!mixer) return {};
  EXPECT_TRUE(mixer->capture_to(path).ok());
  mixer->set_music(script.track);
  for (int f = 0; f < script.frames; ++f) {
    for (const auto& [at, sound] : script.plays)
      if (at == f) mixer->play(sound);
    mixer->render_frame(kFrame);
  }
  EXPECT_TRUE(mixer->stop_capture().ok());
  auto clip = load_wav(path);
  EXPECT_TRUE(clip.ok()) << (clip ? "" : clip.error().message);
  return clip ? clip->samples : std::vector<int16_t>{};
}

std::span<const int16_t> frame_of(const std::vector<int16_t>& samples, int frame) {
  return std::span<const int16_t>(samples).subspan(static_cast<size_t>(frame) * 980 * kChannels,
                                                   980 * kChannels);
}

TEST(GameSounds, EachSoundIsHeardFromTheFrameItWasPlayedIn) {
  TempFolder folder;
  const SoundId sounds[] = {SoundId::quack, SoundId::bonk,    SoundId::splash,
                            SoundId::coin,  SoundId::fanfare, SoundId::click};
  for (SoundId sound : sounds) {
    SCOPED_TRACE(sound_info(sound).name);
    Script script;
    script.music = false;
    script.plays = {{12, sound}};
    const auto samples = capture(script, folder / "out.wav");
    ASSERT_EQ(samples.size(), 60u * 980u * kChannels);
    for (int f = 0; f < 12; ++f) ASSERT_EQ(peak(frame_of(samples, f)), 0) << "frame " << f;
    // Audible within its first 2 ms (the sounds open with a very short fade-in).
    EXPECT_GT(peak(frame_of(samples, 12).first(88 * kChannels)), 0);
    EXPECT_GT(peak(frame_of(samples, 12)), 3000);
  }
}

TEST(GameSounds, MutedSettingsCaptureSilence) {
  TempFolder folder;
  Script script;
  script.effects = false;
  script.music = false;
  script.track = MusicId::run;
  script.plays = {{0, SoundId::quack}, {10, SoundId::coin}, {20, SoundId::click}};
  const auto samples = capture(script, folder / "muted.wav");
  ASSERT_EQ(samples.size(), 60u * 980u * kChannels);
  EXPECT_EQ(peak(samples), 0);

  script.music = true;  // the music alone: heard all through once faded in
  const auto music = capture(script, folder / "music.wav");
  for (int f = 45; f < 60; ++f) EXPECT_GT(peak(frame_of(music, f)), 1000) << "frame " << f;
}

TEST(GameSounds, TheSameScriptCapturesTheSameFile) {
  TempFolder folder;
  Script script;
  script.track = MusicId::menu;
  script.plays = {{3, SoundId::quack}, {9, SoundId::bonk}, {9, SoundId::coin}, {30, SoundId::fanfare}};
  capture(script, folder / "first.wav");
  capture(script, folder / "second.wav");
  EXPECT_TRUE(read_bytes(folder / "first.wav") == read_bytes(folder / "second.wav"));
}

TEST(GameSounds, MusicLoopsJoinWithoutAClickWhenMixed) {
  for (MusicId music : {MusicId::menu, MusicId::run}) {
    SCOPED_TRACE(std::string(music_file_name(music)));
    auto clip = load_wav(generated_sounds() / std::string(music_file_name(music)));
    ASSERT_TRUE(clip.ok()) << clip.error().message;
    const size_t loop = clip->frames();
    SoundBank bank;
    bank.set_music(music, std::move(*clip));
    AudioMixer mixer = open_mixer(virtual_clock(0.0), std::move(bank));
    mixer.set_music(music);
    std::vector<int16_t> heard;
    while (heard.size() < (loop + 2000) * kChannels) {
      const auto samples = mixer.render_frame(kFrame);
      heard.insert(heard.end(), samples.begin(), samples.end());
    }
    // The seam (loop - 1 to loop) steps no further than the music does around it.
    for (int channel = 0; channel < kChannels; ++channel) {
      auto at = [&](size_t i) { return static_cast<int>(heard[i * kChannels + channel]); };
      int around = 0;
      for (size_t i = loop - 200; i < loop + 200; ++i)
        if (i != loop) around = std::max(around, std::abs(at(i) - at(i - 1)));
      EXPECT_LE(std::abs(at(loop) - at(loop - 1)), 2 * around + 16) << "channel " << channel;
      EXPECT_EQ(at(loop + 7), at(7)) << "the second time round is the first again";
    }
  }
}

}  // namespace
