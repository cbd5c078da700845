// The game's sound: one-shot effects, one looping music track that cross-fades when it is
// switched, master switches for effects and music, and a pause.
//
// Threads and ownership
// - The game's main thread owns the AudioMixer and is the only thread that calls it. Each
//   call (play, set_music, the switches) becomes a small command pushed onto a lock-free
//   single-producer queue; none of them waits for the audio thread.
// - With AudioOutput::device, SDL's audio thread calls back for each buffer: it pops the
//   commands queued so far, then the MixEngine mixes. The callback neither allocates, locks
//   nor touches a file: the clips are loaded (and converted) before the device starts, and
//   the bank is never changed while it runs. The device is closed (callbacks stopped) before
//   the engine and bank it reads are destroyed.
// - With AudioOutput::virtual_clock there is no audio thread: render_frame(seconds), called
//   once per game frame, pops the commands and mixes exactly that frame's samples (980 for a
//   1/45 s frame) on the caller's thread, and appends them to the capture file if there is
//   one. Output then follows the game's virtual clock, not the wall clock: a sound played
//   before frame N's render starts at sample N × 980, in every run. Headless runs and tests
//   use this, and `--audio-out PATH` captures it.
// - A capture of the device output: the audio thread copies each buffer it mixed into a
//   preallocated ring (no lock, no file); the main thread moves it to the file with
//   write_capture(), once per game frame. The ring holds nearly 12 s, so only a stall longer than
//   that loses sound (and the capture then fails when it stops, saying so).
// - The engine, the queue and the bank live in one heap block that never moves, because SDL
//   holds a pointer to it; the AudioMixer itself is a movable handle.
//
// Without an audio device (Xvfb, CI) the device output falls back to SDL's dummy driver, so
// opening succeeds and the game runs unchanged, silently.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "engine/audio/sound_bank.h"
#include "engine/audio/sound_ids.h"
#include "engine/core/result.h"

namespace engine::audio {

struct MixCommand;

enum class AudioOutput : uint8_t { device, virtual_clock };

struct AudioSettings {
  AudioOutput output = AudioOutput::device;
  std::filesystem::path sounds_folder;  // where open(settings) loads the bank from
  int voice_limit = 16;                 // effects at once, 1 to 64; one more replaces the oldest
  double crossfade_seconds = 1.0;       // music switch
  bool effects_enabled = true;
  bool music_enabled = true;
};

class AudioMixer {
 public:
  // Loads the bank from settings.sounds_folder, then opens as below. Fails naming the first
  // sound file that is missing or unreadable.
  static Result<AudioMixer> open(const AudioSettings& settings);
  // With a bank already loaded (or made by hand, in tests).
  static Result<AudioMixer> open(const AudioSettings& settings, SoundBank bank);

  AudioMixer(AudioMixer&&) noexcept;
  AudioMixer& operator=(AudioMixer&&) noexcept;
  ~AudioMixer();

  // Commands. Each takes effect at the start of the next buffer the device mixes, or of the
  // next render_frame. See mix_engine.h for what each does to sounds already playing.
  //
  // Starts a one-shot effect at `volume` times its bank level. Ignored while effects are
  // off, and for run sounds while paused.
  void play(SoundId sound, float volume = 1.0f);
  // Cross-fades to `music` (MusicId::none: fades out). The same music again changes nothing.
  void set_music(MusicId music);
  // Off is silent within 5 ms. Effects off drops what is playing; music off keeps its place,
  // and turning it on again resumes there.
  void set_effects_enabled(bool enabled);
  void set_music_enabled(bool enabled);
  // Paused: run effects and music stop where they are (interface sounds still play) and go
  // on when the pause ends.
  void set_paused(bool paused);

  // Virtual clock only (empty with the device output): mixes `seconds` of sound, rounded to
  // whole samples with the remainder carried to the next call (1/45 s is exactly 980), and
  // returns it, interleaved stereo, valid until the next call.
  std::span<const int16_t> render_frame(double seconds);

  // From the next render_frame (or the next buffer the device mixes) on, also streams what is
  // mixed to a 16-bit stereo WAV file at `path`. A capture under way is stopped first; if that
  // fails, its error is returned and no new capture starts.
  Result<> capture_to(const std::filesystem::path& path);
  // Device output: writes what the device has mixed since the last call to the capture file.
  // Nothing to do with the virtual clock, whose frames are written as they are rendered.
  void write_capture();
  // Ends the capture (with the device output, after writing what the device mixed until now);
  // fails naming the file if any write to it failed or sound was lost to a stall.
  Result<> stop_capture();

  // "virtual clock", or SDL's driver: "pulseaudio", "alsa", … "dummy".
  const std::string& output_name() const;
  // Sample frames mixed by render_frame so far.
  uint64_t frames_rendered() const;
  // Commands lost because the queue was full (1,024 waiting); zero in normal play.
  uint64_t dropped_commands() const;

 private:
  struct State;
  explicit AudioMixer(std::unique_ptr<State> state);
  void send(const MixCommand& command);

  std::unique_ptr<State> state_;
};

}  // namespace engine::audio
