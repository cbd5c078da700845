// Music in the mixer, on the virtual clock: one loop at a time, cross-faded smoothly in any
// order of switches, starting at its top, kept in place while switched off or paused, and
// independent of the effects switch.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_support.h"

namespace {

using namespace audio_test;

TEST(MixerMusic, EachSwitchSilencesOnlyItsOwnSounds) {
  struct Case {
    bool effects, music;
  };
  const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effects " << c.effects << ", music " << c.music);
    SoundBank bank;
    bank.set_sound(SoundId::quack, constant_clip(1000, 44100));
    bank.set_music(MusicId::menu, constant_clip(5000, 44100));
    AudioSettings settings = virtual_clock(0.0);
    settings.effects_enabled = c.effects;
    settings.music_enabled = c.music;
    AudioMixer mixer = open_mixer(settings, std::move(bank));
    mixer.set_music(MusicId::menu);
    mixer.play(SoundId::quack);
    const long quack = std::lrint(sound_info(SoundId::quack).volume * 1000.0f);
    EXPECT_TRUE(all_equal(frame(mixer), static_cast<int>((c.effects ? quack : 0) + (c.music ? 5000 : 0))));
  }
}

TEST(MixerMusic, SwitchingCrossFadesWithoutAJumpInAnyOrder) {
  SoundBank bank;
  bank.set_music(MusicId::menu, constant_clip(8000, 44100));
  bank.set_music(MusicId::run, constant_clip(-4000, 44100));
  AudioMixer mixer = open_mixer(virtual_clock(0.5), std::move(bank));
  // Each step of the output is at most what an equal-power fade of 12,000 over 0.5 s can make.
  const int smooth = 2;
  auto play_frames = [&](int frames) {
    std::vector<int16_t> all;
    for (int f = 0; f < frames; ++f) {
      const auto samples = frame(mixer);
      all.insert(all.end(), samples.begin(), samples.end());
    }
    return all;
  };
  mixer.set_music(MusicId::menu);
  auto heard = play_frames(30);  // 0.67 s: past the fade-in
  EXPECT_LE(std::abs(heard.front()), 1) << "music fades in";
  EXPECT_LE(largest_step(heard), smooth);
  EXPECT_EQ(heard.back(), 8000);
  mixer.set_music(MusicId::run);
  heard = play_frames(10);         // a third of the way to the run music...
  mixer.set_music(MusicId::menu);  // ...and back
  const auto back = play_frames(30);
  heard.insert(heard.end(), back.begin(), back.end());
  EXPECT_LE(largest_step(heard), smooth);
  EXPECT_EQ(heard.back(), 8000);
  mixer.set_music(MusicId::run);
  heard = play_frames(30);
  EXPECT_LE(largest_step(heard), smooth);
  EXPECT_EQ(heard.back(), -4000);
  mixer.set_music(MusicId::none);
  heard = play_frames(30);
  EXPECT_LE(largest_step(heard), smooth);
  EXPECT_EQ(heard.back(), 0);
}

TEST(MixerMusic, MusicStartsAtItsTopAndTheSameMusicAgainDoesNotRestartIt) {
  SoundBank bank;
  bank.set_music(MusicId::menu, counting_clip(100000));
  AudioMixer mixer = open_mixer(virtual_clock(0.0), std::move(bank));
  mixer.set_music(MusicId::menu);
  EXPECT_EQ(frame(mixer)[2 * 5], 5);
  mixer.set_music(MusicId::menu);
  EXPECT_EQ(frame(mixer)[2 * 5], 980 + 5) << "kept playing";
  mixer.set_music(MusicId::none);
  EXPECT_TRUE(all_equal(frame(mixer), 0));
  mixer.set_music(MusicId::menu);
  EXPECT_EQ(frame(mixer)[2 * 5], 5) << "back from the top after fading out";
}

TEST(MixerMusic, MusicOffKeepsItsPlaceAndResumesThere) {
  SoundBank bank;
  bank.set_music(MusicId::menu, counting_clip(100000));
  bank.set_music(MusicId::run, constant_clip(3000, 100000));
  AudioMixer mixer = open_mixer(virtual_clock(0.0), std::move(bank));
  mixer.set_music(MusicId::menu);
  for (int f = 0; f < 3; ++f) frame(mixer);
  mixer.set_music_enabled(false);
  const auto stopping = frame(mixer);
  EXPECT_EQ(stopping.back(), 0);
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(all_equal(frame(mixer), 0));
  mixer.set_music_enabled(true);
  const auto resumed = frame(mixer);
  // Past the 5 ms fade-in, the menu music carries on from 3 frames in (plus at most the
  // mixing block in which it faded out), not from its top and not 5 frames further on.
  const int position = resumed[2 * 300] - 300;
  EXPECT_GE(position, 3 * 980);
  EXPECT_LE(position, 3 * 980 + 256);

  // A switch made while the music is off takes effect at once: on again, it is the run music.
  mixer.set_music_enabled(false);
  frame(mixer);
  mixer.set_music(MusicId::run);
  frame(mixer);
  mixer.set_music_enabled(true);
  frame(mixer);
  EXPECT_TRUE(all_equal(frame(mixer), 3000));
}

TEST(MixerMusic, PauseStopsTheMusicWhereItIs) {
  SoundBank bank;
  bank.set_music(MusicId::run, counting_clip(100000));
  AudioMixer mixer = open_mixer(virtual_clock(0.0), std::move(bank));
  mixer.set_music(MusicId::run);
  frame(mixer);
  mixer.set_paused(true);
  EXPECT_EQ(frame(mixer).back(), 0);
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(all_equal(frame(mixer), 0));
  mixer.set_paused(false);
  const int position = frame(mixer)[2 * 300] - 300;
  EXPECT_GE(position, 980);
  EXPECT_LE(position, 980 + 256);
}

}  // namespace
