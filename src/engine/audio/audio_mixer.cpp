// The mixer's handle: the command queue in front of the MixEngine, the device or the virtual
// clock that drives it, and the capture file. The thread rules are in audio_mixer.h.
#include "engine/audio/audio_mixer.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/command_queue.h"
#include "engine/audio/mix_engine.h"
#include "engine/audio/wav_writer.h"

namespace engine::audio {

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
  static void fill(void* user, int16_t* out, size_t frames) { static_cast<State*>(user)->mix(out, frames); }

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
  // The device first: no callback may run while the rest goes.
  state_->device.reset();
  if (state_->capture) {
    if (auto closed = state_->capture->close(); !closed)
      spdlog::warn("audio capture: {}", closed.error().message);
  }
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
  if (state.capture && !state.capture_error) {
    if (auto written = state.capture->write(state.frame); !written) {
      spdlog::warn("audio capture: {}", written.error().message);
      state.capture_error = written.error();
    }
  }
  return state.frame;
}

Result<> AudioMixer::capture_to(const std::filesystem::path& path) {
  if (state_->output != AudioOutput::virtual_clock)
    return Error{"audio capture " + path.string() +
                 ": needs the virtual-clock output (the device mixes on its own thread)"};
  if (auto stopped = stop_capture(); !stopped) return stopped;
  auto writer = WavWriter::create(path, kSampleRate, kChannels);
  if (!writer) return writer.error();
  state_->capture.emplace(std::move(*writer));
  return {};
}

Result<> AudioMixer::stop_capture() {
  State& state = *state_;
  if (!state.capture) return {};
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
