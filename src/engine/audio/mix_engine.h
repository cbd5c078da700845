// The mixing itself, with no thread or device of its own: the effect voices, the music decks
// and the three gates (run effects, interface effects, music). It runs on whichever thread
// mixes (SDL's audio thread, or the game's in virtual-clock mode), never allocates and never
// touches a file, and reads its clips from a bank that does not change while it runs.
//
// Rules it keeps:
// - A voice plays its clip once. When the voice limit or the sound's max_instances is
//   reached, the oldest such voice fades out over 5 ms and the new one starts.
// - Each music loop has a deck of its own; switching moves every deck's fade towards its
//   target (equal-power crossfade), so any order of switches is smooth. A deck that has faded
//   out goes back to its start, so music always begins at its top.
// - Turning effects or music off, or pausing, closes a gate over 5 ms (no click); after that
//   the output is exact silence for that bus. Effects off drops the voices; a pause freezes
//   the run effects and the music where they are, and both carry on when it ends. Music off
//   freezes the music too, so turning it back on resumes it. A switch made while the music
//   is off takes effect at once.
// - New run sounds are ignored while paused, and any sound while effects are off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/audio/sound_bank.h"

namespace engine::audio {

struct MixCommand {
  enum class Kind : uint8_t { play, set_music, set_effects_enabled, set_music_enabled, set_paused };
  Kind kind = Kind::play;
  uint8_t id = 0;  // the SoundId or MusicId
  bool flag = false;
  float volume = 1.0f;
};

struct MixOptions {
  int voice_limit = 16;
  double crossfade_seconds = 1.0;
  bool effects_enabled = true;
  bool music_enabled = true;
};

class MixEngine {
 public:
  static constexpr int kMaxVoices = 64;
  static constexpr size_t kBlockFrames = 256;

  // `bank` must outlive the engine.
  MixEngine(const SoundBank& bank, const MixOptions& options);

  void apply(const MixCommand& command);
  // Mixes `frames` frames of interleaved stereo into `out`.
  void mix(int16_t* out, size_t frames);

  // Voices sounding or fading out; for tests.
  int busy_voices() const;

 private:
  // A gain that moves to its target over 5 ms.
  struct Gate {
    float level = 1.0f;
    float target = 1.0f;
    bool closed() const { return level == 0.0f && target == 0.0f; }
    void fill(float* gains, size_t frames);
  };
  struct Voice {
    const AudioClip* clip = nullptr;  // null: a free slot
    size_t position = 0;
    float gain = 1.0f;
    float release = 1.0f;  // falls to 0 once the voice has been replaced
    bool releasing = false;
    SoundId sound = SoundId::quack;
    SoundGroup group = SoundGroup::run;
    uint64_t order = 0;  // when it started: the lowest is the oldest
  };
  struct Deck {
    size_t position = 0;
    float fade = 0.0f;  // 0..1, shaped into an equal-power gain
    float target = 0.0f;
  };

  void start(SoundId sound, float volume);
  Voice* oldest_playing(bool same_sound_only, SoundId sound);
  Voice& free_slot();
  void update_gates();
  void mix_block(int16_t* out, size_t frames);
  void mix_voice(Voice& voice, const float* gate, float* left, float* right, size_t frames);
  void mix_deck(Deck& deck, const AudioClip& clip, const float* gate, float* left, float* right,
                size_t frames);

  const SoundBank& bank_;
  int voice_limit_;
  float fade_step_;
  bool effects_enabled_;
  bool music_enabled_;
  bool paused_ = false;
  uint64_t next_order_ = 0;
  std::array<Voice, kMaxVoices + 8> voices_{};  // the extra slots hold voices fading out
  std::array<Deck, kMusicCount> decks_{};
  Gate run_gate_, ui_gate_, music_gate_;
};

}  // namespace engine::audio
