// The mixer's handle: the command queue in front of the MixEngine, the device or the virtual
// clock that drives it, and the capture file. The thread rules are in audio_mixer.h.
#include "engine/audio/audio_mixer.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/command_queue.h"
#include "engine/audio/mix_engine.h"
#include "engine/audio/sample_ring.h"
#include "engine/audio/wav_writer.h"

namespace engine::audio {
namespace {

// The device capture's ring: 2^20 samples, 11.9 s of stereo sound.
constexpr size_t kDeviceCaptureSamples = size_t{1} << 20;

}  // namespace

struct AudioMixer::State {
  State(const AudioSettings& settings, SoundBank loaded)
      : output(settings.output),
        bank(std::move(loaded)),
        engine(bank, MixOptions{settings.voice_limit, settings.crossfade_seconds, settings.effects_enabled,
                                settings.music_enabled}) {}

  // The consumer side of the queue: the audio thread, or render_frame's caller.
  void mix(int16_t* out, size_t frames) {
    MixCommand command;
    while (commands.pop(command)) engine.apply(command);
    engine.mix(out, frames);
  }
  // The device's callback, on the audio thread.
  static void fill(void* user, int16_t* out, size_t frames) {
    State& state = *static_cast<State*>(user);
    state.mix(out, frames);
    if (state.device_capturing.load(std::memory_order_acquire) &&
        !state.device_ring->push(out, frames * kChannels))
      state.device_samples_lost.fetch_add(frames * kChannels, std::memory_order_relaxed);
  }
  void write_to_capture(std::span<const int16_t> samples) {
    if (!capture || capture_error) return;
    if (auto written = capture->write(samples); !written) {
      spdlog::warn("audio capture: {}", written.error().message);
      capture_error = written.error();
    }
  }

  const AudioOutput output;
  std::string output_name = "virtual clock";
  const SoundBank bank;
  MixEngine engine;
  CommandQueue<MixCommand, 1024> commands;
  uint64_t dropped = 0;
  MusicId music = MusicId::none;

  // Virtual clock.
  std::vector<int16_t> frame;
  double carried_samples = 0.0;
  uint64_t frames_rendered = 0;
  std::optional<WavWriter> capture;
  std::optional<Error> capture_error;

  // Device capture: the ring exists while capturing, and the flag is set only while it does.
  std::unique_ptr<SampleRing> device_ring;
  std::atomic<bool> device_capturing{false};
  std::atomic<uint64_t> device_samples_lost{0};
  std::vector<int16_t> device_drained;

  // Last, so that it closes (stopping the callbacks) before anything above is destroyed.
  std::optional<AudioDevice> device;
};

Result<AudioMixer> AudioMixer::open(const AudioSettings& settings) {
  auto bank = SoundBank::load(settings.sounds_folder);
  if (!bank) return bank.error();
  return open(settings, std::move(*bank));
}

Result<AudioMixer> AudioMixer::open(const AudioSettings& settings, SoundBank bank) {
  auto state = std::make_unique<State>(settings, std::move(bank));
  if (settings.output == AudioOutput::device) {
    auto device = AudioDevice::open(&State::fill, state.get());
    if (!device) return device.error();
    state->output_name = device->driver();
    state->device.emplace(std::move(*device));
  }
  return AudioMixer(std::move(state));
}

AudioMixer::AudioMixer(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioMixer::AudioMixer(AudioMixer&&) noexcept = default;
AudioMixer& AudioMixer::operator=(AudioMixer&&) noexcept = default;

AudioMixer::~AudioMixer() {
  if (!state_) return;
  if (state_->capture) {
    if (auto stopped = stop_capture(); !stopped) spdlog::warn("audio capture: {}", stopped.error().message);
  }
  // The device before the rest: no callback may run while it goes.
  state_->device.reset();
}

void AudioMixer::send(const MixCommand& command) {
  if (!state_->commands.push(command)) ++state_->dropped;
}

void AudioMixer::play(SoundId sound, float volume) {
  send({MixCommand::Kind::play, static_cast<uint8_t>(sound), false, volume});
}

void AudioMixer::set_music(MusicId music) {
  if (music == state_->music) return;
  state_->music = music;
  send({MixCommand::Kind::set_music, static_cast<uint8_t>(music), false, 1.0f});
}

void AudioMixer::set_effects_enabled(bool enabled) {
  send({MixCommand::Kind::set_effects_enabled, 0, enabled, 1.0f});
}
void AudioMixer::set_music_enabled(bool enabled) {
  send({MixCommand::Kind::set_music_enabled, 0, enabled, 1.0f});
}
void AudioMixer::set_paused(bool paused) { send({MixCommand::Kind::set_paused, 0, paused, 1.0f}); }

std::span<const int16_t> AudioMixer::render_frame(double seconds) {
  State& state = *state_;
  if (state.output != AudioOutput::virtual_clock || !(seconds > 0.0)) return {};
  // A frame given as the float 1/45 is 980.00002 samples: within a hundredth of a sample
  // counts as exact, so float frame times never drift by a sample.
  const double wanted = state.carried_samples + seconds * kSampleRate;
  const double nearest = std::round(wanted);
  const double frames = std::abs(wanted - nearest) < 0.01 ? nearest : std::floor(wanted);
  state.carried_samples = std::abs(wanted - nearest) < 0.01 ? 0.0 : wanted - frames;
  state.frame.resize(static_cast<size_t>(frames) * kChannels);
  state.mix(state.frame.data(), static_cast<size_t>(frames));
  state.frames_rendered += static_cast<uint64_t>(frames);
  state.write_to_capture(state.frame);
  return state.frame;
}

Result<> AudioMixer::capture_to(const std::filesystem::path& path) {
  if (auto stopped = stop_capture(); !stopped) return stopped;
  auto writer = WavWriter::create(path, kSampleRate, kChannels);
  if (!writer) return writer.error();
  State& state = *state_;
  state.capture.emplace(std::move(*writer));
  if (state.device) {
    state.device_ring = std::make_unique<SampleRing>(kDeviceCaptureSamples);
    state.device_samples_lost.store(0, std::memory_order_relaxed);
    state.device_capturing.store(true, std::memory_order_release);
  }
  return {};
}

void AudioMixer::write_capture() {
  State& state = *state_;
  if (!state.device_ring) return;
  state.device_drained.clear();
  state.device_ring->pop_all(state.device_drained);
  state.write_to_capture(state.device_drained);
}

Result<> AudioMixer::stop_capture() {
  State& state = *state_;
  if (!state.capture) return {};
  if (state.device_ring) {
    state.device_capturing.store(false, std::memory_order_release);
    state.device->wait_for_callback();  // a buffer being pushed is in the ring after this
    write_capture();
    state.device_ring.reset();
    const uint64_t lost = state.device_samples_lost.load(std::memory_order_relaxed);
    if (lost > 0 && !state.capture_error)
      state.capture_error =
          Error{"audio capture " + state.capture->path().string() + ": " + std::to_string(lost / kChannels) +
                " sample frames were lost (the capture was not written for too long)"};
  }
  auto closed = state.capture->close();
  state.capture.reset();
  std::optional<Error> failure = std::move(state.capture_error);
  state.capture_error.reset();
  if (failure) return *failure;
  return closed;
}

const std::string& AudioMixer::output_name() const { return state_->output_name; }
uint64_t AudioMixer::frames_rendered() const { return state_->frames_rendered; }
uint64_t AudioMixer::dropped_commands() const { return state_->dropped; }

}  // namespace engine::audio
