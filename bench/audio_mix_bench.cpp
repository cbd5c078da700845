// The audio thread's cost: one 512-frame device buffer (11.6 ms of sound) mixed with each
// of 16 voices busy and two music loops cross-fading, and one 1/45 s virtual-clock frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/mix_engine.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using namespace engine::audio;

AudioClip tone(double frequency, size_t frames) {
  AudioClip clip;
  for (size_t i = 0; i < frames; ++i) {
    const auto value = static_cast<int16_t>(8000.0 * std::sin(kTwoPi * frequency * i / kSampleRate));
    clip.samples.push_back(value);
    clip.samples.push_back(value);
  }
  return clip;
}

SoundBank busy_bank() {
  SoundBank bank;
  for (size_t s = 0; s < kSoundCount; ++s)
    bank.set_sound(static_cast<SoundId>(s), tone(300.0 + 100.0 * s, kSampleRate));
  bank.set_music(MusicId::menu, tone(220.0, kSampleRate * 12));
  bank.set_music(MusicId::run, tone(330.0, kSampleRate * 12));
  return bank;
}

void BM_MixDeviceBufferAllVoicesAndCrossfade(benchmark::State& state) {
  const SoundBank bank = busy_bank();
  // A crossfade so long that both loops are heard, and their fades computed, throughout.
  MixEngine engine(bank, MixOptions{16, 1000.0, true, true});
  auto fill_voices = [&] {
    for (int i = 0; engine.busy_voices() < 16; ++i)
      engine.apply({MixCommand::Kind::play, static_cast<uint8_t>(i % kSoundCount), false, 1.0f});
  };
  engine.apply({MixCommand::Kind::set_music, static_cast<uint8_t>(MusicId::menu), false, 1.0f});
  engine.apply({MixCommand::Kind::set_music, static_cast<uint8_t>(MusicId::run), false, 1.0f});
  int16_t buffer[512 * kChannels];
  for (auto _ : state) {
    fill_voices();  // voices end as their clips do: keep all 16 busy
    engine.mix(buffer, 512);
    benchmark::DoNotOptimize(buffer);
  }
  state.counters["voices"] = engine.busy_voices();
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_MixDeviceBufferAllVoicesAndCrossfade);

void BM_RenderVirtualClockFrame(benchmark::State& state) {
  AudioSettings settings;
  settings.output = AudioOutput::virtual_clock;
  auto mixer = AudioMixer::open(settings, busy_bank());
  mixer->set_music(MusicId::run);
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 8 == 0) mixer->play(static_cast<SoundId>(frame % kSoundCount));
    benchmark::DoNotOptimize(mixer->render_frame(1.0 / 45.0).data());
  }
  state.SetItemsProcessed(state.iterations() * 980);
}
BENCHMARK(BM_RenderVirtualClockFrame);

}  // namespace

BENCHMARK_MAIN();
