// One-shot effects in the mixer, on the virtual clock: they start at the frame they were
// played, sum and clip safely, respect the voice limit and volumes, and obey the switches
// and the pause without clicks. The clips are constants or counters, so a sample says
// exactly which sounds made it.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_support.h"

namespace {

using namespace audio_test;

// The level a constant clip of `value` plays at.
float level(SoundId sound, float value, float volume = 1.0f) {
  return sound_info(sound).volume * volume * value;
}

TEST(MixerEffects, ASoundStartsAtTheFrameItWasPlayedIn) {
  SoundBank bank;
  bank.set_sound(SoundId::quack, constant_clip(1000, 4410));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  for (int f = 0; f < 7; ++f) EXPECT_TRUE(all_equal(frame(mixer), 0)) << "frame " << f;
  mixer.play(SoundId::quack);
  const auto played = frame(mixer);
  EXPECT_EQ(played[0], std::lrint(level(SoundId::quack, 1000)));
  EXPECT_TRUE(all_equal(played, played[0]));
  // 4,410 frames: the rest of four more frames and a part of the fifth, then silence.
  for (int f = 0; f < 3; ++f) EXPECT_TRUE(all_equal(frame(mixer), played[0]));
  const auto ending = frame(mixer);
  EXPECT_EQ(ending[2 * (4410 - 4 * 980) - 1], played[0]);
  EXPECT_EQ(ending[2 * (4410 - 4 * 980)], 0);
  EXPECT_TRUE(all_equal(frame(mixer), 0));
}

TEST(MixerEffects, OverlappingSoundsSumAndLoudOnesClipInsteadOfWrapping) {
  struct Case {
    const char* name;
    int16_t quack, bonk;
    int expected;  // -1: the exact sum of both levels
  };
  const Case cases[] = {
      {"quiet sum", 10000, 12000, -1},
      {"positive overload", 30000, 30000, 32767},
      {"negative overload", -30000, -30000, -32768},
      {"opposites cancel", 30000, -30000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundBank bank;
    bank.set_sound(SoundId::quack, constant_clip(c.quack, 980));
    bank.set_sound(SoundId::bonk, constant_clip(c.bonk, 980));
    AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
    mixer.play(SoundId::quack);
    mixer.play(SoundId::bonk);
    const long expected = c.expected != -1
                              ? c.expected
                              : std::lrint(level(SoundId::quack, c.quack) + level(SoundId::bonk, c.bonk));
    EXPECT_TRUE(all_equal(frame(mixer), static_cast<int>(expected)));
  }
}

TEST(MixerEffects, VolumeScalesASoundAndNothingBelowZeroPlays) {
  const float volumes[] = {1.0f, 0.5f, 0.0f, -1.0f};
  for (float volume : volumes) {
    SCOPED_TRACE(volume);
    SoundBank bank;
    bank.set_sound(SoundId::bonk, constant_clip(10000, 980));
    AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
    mixer.play(SoundId::bonk, volume);
    EXPECT_TRUE(all_equal(frame(mixer), std::lrint(level(SoundId::bonk, 10000, std::max(0.0f, volume)))));
  }
}

TEST(MixerEffects, BeyondTheVoiceLimitTheOldestFadesOutWithoutAClick) {
  SoundBank bank;
  bank.set_sound(SoundId::quack, constant_clip(10000, 44100));
  bank.set_sound(SoundId::bonk, constant_clip(1000, 44100));
  bank.set_sound(SoundId::splash, constant_clip(100, 44100));
  AudioSettings settings = virtual_clock();
  settings.voice_limit = 2;
  AudioMixer mixer = open_mixer(settings, std::move(bank));
  mixer.play(SoundId::quack);
  frame(mixer);
  mixer.play(SoundId::bonk);
  mixer.play(SoundId::splash);  // one too many: the quack gives way
  const auto replacing = frame(mixer);
  const long survivors = std::lrint(level(SoundId::bonk, 1000) + level(SoundId::splash, 100));
  EXPECT_GT(replacing[0], survivors + 8000) << "the quack fades, it is not cut";
  EXPECT_LE(largest_step(replacing), 60) << "10,000 over 5 ms is about 45 a sample";
  EXPECT_EQ(replacing.back(), survivors);
  EXPECT_TRUE(all_equal(frame(mixer), static_cast<int>(survivors)));
}

TEST(MixerEffects, ASoundPlayedManyTimesAtOnceSoundsAtMostItsInstanceLimit) {
  SoundBank bank;
  bank.set_sound(SoundId::coin, constant_clip(1000, 44100));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  for (int i = 0; i < 10; ++i) mixer.play(SoundId::coin);
  frame(mixer);
  const int limit = sound_info(SoundId::coin).max_instances;
  EXPECT_TRUE(all_equal(frame(mixer), std::lrint(limit * level(SoundId::coin, 1000))));
}

TEST(MixerEffects, EffectsOffIsSilentWithinFiveMillisecondsAndDropsWhatWasPlaying) {
  SoundBank bank;
  bank.set_sound(SoundId::quack, constant_clip(10000, 44100));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  mixer.play(SoundId::quack);
  frame(mixer);
  mixer.set_effects_enabled(false);
  const auto fading = frame(mixer);
  EXPECT_GT(fading[0], 8000);
  EXPECT_LE(largest_step(fading), 60);
  EXPECT_EQ(fading[2 * 221], 0) << "silent after 5 ms";
  EXPECT_TRUE(all_equal(fading, 0) == false);
  mixer.play(SoundId::quack);  // ignored while off
  EXPECT_TRUE(all_equal(frame(mixer), 0));
  mixer.set_effects_enabled(true);
  EXPECT_TRUE(all_equal(frame(mixer), 0)) << "the quack was dropped, not kept for later";
  mixer.play(SoundId::quack);
  EXPECT_TRUE(all_equal(frame(mixer), std::lrint(level(SoundId::quack, 10000))));
}

TEST(MixerEffects, PauseFreezesRunSoundsWhileButtonsStillClick) {
  SoundBank bank;
  bank.set_sound(SoundId::quack, counting_clip(44100));
  bank.set_sound(SoundId::bonk, constant_clip(3000, 44100));
  bank.set_sound(SoundId::click, constant_clip(1000, 44100));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  mixer.play(SoundId::quack);
  frame(mixer);  // the quack is 980 frames in
  mixer.set_paused(true);
  const auto pausing = frame(mixer);
  EXPECT_LE(largest_step(pausing), 60);
  EXPECT_EQ(pausing.back(), 0);
  mixer.play(SoundId::bonk);   // a run sound: ignored while paused
  mixer.play(SoundId::click);  // a button in the pause menu: heard
  EXPECT_TRUE(all_equal(frame(mixer), std::lrint(level(SoundId::click, 1000))));
  for (int f = 0; f < 5; ++f) frame(mixer);  // 5 more paused frames: nothing moves on
  mixer.set_paused(false);
  const auto resumed = frame(mixer);
  // Past the 5 ms fade-in: the quack carries on from where the pause caught it (980 frames,
  // plus at most the mixing block in which it faded out), with the click still going.
  const float click = level(SoundId::click, 1000);
  const float quack_position = (resumed[2 * 300] - click) / sound_info(SoundId::quack).volume - 300.0f;
  EXPECT_GE(quack_position, 980.0f - 1.0f);
  EXPECT_LE(quack_position, 980.0f + 256.0f + 1.0f);
}

TEST(MixerEffects, AFloodOfCommandsLosesTheExcessNotTheMixer) {
  SoundBank bank;
  bank.set_sound(SoundId::click, constant_clip(100, 980));
  AudioMixer mixer = open_mixer(virtual_clock(), std::move(bank));
  for (int i = 0; i < 3000; ++i) mixer.play(SoundId::click);
  EXPECT_EQ(mixer.dropped_commands(), 3000u - 1024u);
  EXPECT_EQ(mixer.render_frame(kFrame).size(), 980u * kChannels);
  mixer.set_effects_enabled(false);
  frame(mixer);
  EXPECT_TRUE(all_equal(frame(mixer), 0)) << "commands flow again after the flood";
}

}  // namespace
