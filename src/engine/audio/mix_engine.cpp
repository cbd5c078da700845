// The mixer's voices, decks and gates; see mix_engine.h for the rules.
#include "engine/audio/mix_engine.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {
namespace {

constexpr float kDeclickSeconds = 0.005f;
// Change per sample of a gate or a release: 5 ms at 44,100 Hz is 220.5 samples, so a full swing
// lands on its target at the 221st.
constexpr float kDeclickStep = 1.0f / (kDeclickSeconds * kSampleRate);
constexpr float kHalfPi = 1.57079632679f;

// The level lands exactly on the target and then stays there, which the == 0.0f tests of gates and
// decks rely on.
float step_towards(float level, float target, float step) {
  return level < target ? std::min(target, level + step) : std::max(target, level - step);
}

// Equal-power shape of a 0..1 fade: two loops crossing keep the loudness steady.
float fade_gain(float fade) { return fade >= 1.0f ? 1.0f : std::sin(fade * kHalfPi); }

}  // namespace

// The voice limit is held to 1 to 64 because free_slot counts on spare slots. A cross-fade of zero
// seconds or less gives a step of 1, so a switch completes in one sample.
MixEngine::MixEngine(const SoundBank& bank, const MixOptions& options)
    : bank_(bank),
      voice_limit_(std::clamp(options.voice_limit, 1, kMaxVoices)),
      fade_step_(options.crossfade_seconds > 0.0
                     ? static_cast<float>(1.0 / (options.crossfade_seconds * kSampleRate))
                     : 1.0f),
      effects_enabled_(options.effects_enabled),
      music_enabled_(options.music_enabled) {
  update_gates();
  // Gates are built open, so each level jumps to its target here; otherwise a bus that starts
  // disabled would leak through for its first 5 ms.
  for (Gate* gate : {&run_gate_, &ui_gate_, &music_gate_}) gate->level = gate->target;
}

void MixEngine::update_gates() {
  run_gate_.target = effects_enabled_ && !paused_ ? 1.0f : 0.0f;
  ui_gate_.target = effects_enabled_ ? 1.0f : 0.0f;
  music_gate_.target = music_enabled_ && !paused_ ? 1.0f : 0.0f;
}

void MixEngine::apply(const MixCommand& command) {
  switch (command.kind) {
    case MixCommand::Kind::play:
      if (command.id < kSoundCount) start(static_cast<SoundId>(command.id), command.volume);
      break;
    case MixCommand::Kind::set_music:
      // Id 0, none, passes this test and matches no deck below, so every target becomes 0.
      if (command.id >= kMusicCount) break;
      for (size_t m = 1; m < kMusicCount; ++m) {
        Deck& deck = decks_[m];
        deck.target = m == command.id ? 1.0f : 0.0f;
        // Decks do not advance behind a shut gate, so a fade would wait there and be heard on
        // reopening. Jump to its end instead, and do the rewind that mix_deck would have done.
        if (music_gate_.closed()) {
          deck.fade = deck.target;
          if (deck.fade == 0.0f) deck.position = 0;
        }
      }
      break;
    case MixCommand::Kind::set_effects_enabled:
      effects_enabled_ = command.flag;
      break;
    case MixCommand::Kind::set_music_enabled:
      music_enabled_ = command.flag;
      break;
    case MixCommand::Kind::set_paused:
      paused_ = command.flag;
      break;
  }
  update_gates();
}

// Voices already releasing are skipped, so none is chosen twice. `sound` matters only with
// same_sound_only; null means no match.
MixEngine::Voice* MixEngine::oldest_playing(bool same_sound_only, SoundId sound) {
  Voice* oldest = nullptr;
  for (Voice& voice : voices_) {
    if (!voice.clip || voice.releasing || (same_sound_only && voice.sound != sound)) continue;
    if (!oldest || voice.order < oldest->order) oldest = &voice;
  }
  return oldest;
}

// start marks the voice to replace before it calls this, so at most 63 of the 72 slots are not
// releasing, and a full array holds at least 9 that are.
MixEngine::Voice& MixEngine::free_slot() {
  Voice* oldest_release = nullptr;
  for (Voice& voice : voices_) {
    if (!voice.clip) return voice;
    if (voice.releasing && (!oldest_release || voice.order < oldest_release->order)) oldest_release = &voice;
  }
  // Every slot is busy: cut the oldest fading voice short (the limit guarantees there is one).
  *oldest_release = Voice{};
  return *oldest_release;
}

void MixEngine::start(SoundId sound, float volume) {
  const SoundInfo& info = sound_info(sound);
  if (!effects_enabled_ || (paused_ && info.group == SoundGroup::run)) return;
  const AudioClip& clip = bank_.sound(sound);
  // Checked before the limits, so an empty clip does not displace a sounding voice.
  if (clip.empty()) return;

  int playing = 0, same = 0;
  for (const Voice& voice : voices_) {
    if (!voice.clip || voice.releasing) continue;
    ++playing;
    if (voice.sound == sound) ++same;
  }
  Voice* replaced = nullptr;
  // The per-sound limit goes first: with 16 of 16 voices playing, 4 of them coins, a fifth coin
  // replaces the oldest coin, not the oldest voice. Either way one release makes room under both
  // limits.
  if (same >= info.max_instances)
    replaced = oldest_playing(true, sound);
  else if (playing >= voice_limit_)
    replaced = oldest_playing(false, sound);
  if (replaced) replaced->releasing = true;

  Voice& voice = free_slot();
  voice.clip = &clip;
  voice.position = 0;
  voice.gain = info.volume * std::max(0.0f, volume);
  voice.release = 1.0f;
  voice.releasing = false;
  voice.sound = sound;
  voice.group = info.group;
  voice.order = next_order_++;
}

int MixEngine::busy_voices() const {
  int busy = 0;
  for (const Voice& voice : voices_) busy += voice.clip != nullptr;
  return busy;
}

// Must run once per block for each gate, since a second call would speed up the ramp. The voices
// of a bus share the gains written here.
void MixEngine::Gate::fill(float* gains, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    level = step_towards(level, target, kDeclickStep);
    gains[i] = level;
  }
}

void MixEngine::mix(int16_t* out, size_t frames) {
  while (frames > 0) {
    const size_t block = std::min(frames, kBlockFrames);
    mix_block(out, block);
    out += block * kChannels;
    frames -= block;
  }
}

void MixEngine::mix_voice(Voice& voice, const float* gate, float* left, float* right, size_t frames) {
  const int16_t* samples = voice.clip->samples.data();
  const size_t length = voice.clip->frames();
  for (size_t i = 0; i < frames; ++i) {
    if (voice.position >= length || voice.release <= 0.0f) {
      voice = Voice{};
      return;
    }
    if (voice.releasing) voice.release = std::max(0.0f, voice.release - kDeclickStep);
    const float gain = voice.gain * gate[i] * voice.release;
    left[i] += gain * samples[2 * voice.position];
    right[i] += gain * samples[2 * voice.position + 1];
    ++voice.position;
  }
}

void MixEngine::mix_deck(Deck& deck, const AudioClip& clip, const float* gate, float* left, float* right,
                         size_t frames) {
  const int16_t* samples = clip.samples.data();
  const size_t length = clip.frames();
  for (size_t i = 0; i < frames; ++i) {
    deck.fade = step_towards(deck.fade, deck.target, fade_step_);
    // With one deck at 0.25 and the other at 0.75 the gains are 0.383 and 0.924, whose squares add
    // up to 1.
    const float gain = fade_gain(deck.fade) * gate[i];
    left[i] += gain * samples[2 * deck.position];
    right[i] += gain * samples[2 * deck.position + 1];
    deck.position = deck.position + 1 == length ? 0 : deck.position + 1;
  }
  // Only a finished fade-out rewinds: switching back before that carries on from the current
  // place.
  if (deck.fade == 0.0f && deck.target == 0.0f) deck.position = 0;
}

void MixEngine::mix_block(int16_t* out, size_t frames) {
  float left[kBlockFrames] = {}, right[kBlockFrames] = {};
  float run_gains[kBlockFrames], ui_gains[kBlockFrames], music_gains[kBlockFrames];
  // A bus whose gate was shut for the whole block neither sounds nor moves on.
  const bool run_open = !run_gate_.closed(), ui_open = !ui_gate_.closed();
  const bool music_open = !music_gate_.closed();
  // The open flags above are read before the levels move, so a gate that reaches 0 within this
  // block still has its ramp mixed.
  run_gate_.fill(run_gains, frames);
  ui_gate_.fill(ui_gains, frames);
  music_gate_.fill(music_gains, frames);

  for (Voice& voice : voices_) {
    if (!voice.clip) continue;
    const bool run = voice.group == SoundGroup::run;
    if (run ? run_open : ui_open) mix_voice(voice, run ? run_gains : ui_gains, left, right, frames);
    // Effects off: once a gate has shut, its voices are gone for good.
    if (voice.clip && !effects_enabled_ && (run ? run_gate_.closed() : ui_gate_.closed())) voice = Voice{};
  }
  if (music_open) {
    for (size_t m = 1; m < kMusicCount; ++m) {
      Deck& deck = decks_[m];
      const AudioClip& clip = bank_.music(static_cast<MusicId>(m));
      if (clip.empty() || (deck.fade == 0.0f && deck.target == 0.0f)) continue;
      mix_deck(deck, clip, music_gains, left, right, frames);
    }
  }

  for (size_t i = 0; i < frames; ++i) {
    // Sums are floats and may pass the 16-bit range: 30,000 + 10,000 becomes 32,767 here, where a
    // bare cast would wrap to -25,536.
    out[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(left[i], -32768.0f, 32767.0f)));
    out[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(right[i], -32768.0f, 32767.0f)));
  }
}

}  // namespace engine::audio
