// The game program's sound, end to end: the real program (embedded backend, the autoplay bot
// through touches) runs headless with --audio-out, and the capture is compared sample for sample
// with what a mixer makes of the events the test saw, each in the frame it saw it: a quack per
// duckling joining, a bonk per knock, a splash per lasting trap, a fanfare at the finish, a clink
// per coin of the burst, a click per button, the menu's and the run's music. So every event is
// heard in its frame and nothing else is. Muted settings capture silence; vibration off keeps
// the knock's log line but plays no haptic knock.
//
// The bot steers around traps, so the test puts a duckling, a barrel, the finish and a log (lying
// across her way) right in front of the mother duck (as a trap slot would, between frames) to meet each event
// for sure.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/game/game_program.h"
#include "course/spawner.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_format.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/ui/button.h"
#include "game/gamemanager.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "gameplay/smalltrapattached.h"
#include "platform/platform_log.h"
#include "support/temporary_folder.h"

namespace {

using engine::audio::MusicId;
using engine::audio::SoundId;

// What the test saw in one frame, in the order the frame makes its sounds.
struct FrameEvents {
  int clicks = 0, joins = 0, knocks = 0, splashes = 0, finishes = 0, coins = 0;
  std::optional<MusicId> music;
};

// Runs the game, meeting each event, and records per frame what happened.
class WatchedGame {
 public:
  WatchedGame(const std::filesystem::path& data_dir, const std::string& capture) {
    app::GameOptions options;
    options.headless = true;
    options.autoplay = true;
    options.seed = 5;
    options.device_id = "sound-test-device-0001";
    options.data_dir = data_dir.string();
    options.audio_out = capture;
    options.log_level = "info";
    auto program = app::GameProgram::setup(options);
    EXPECT_TRUE(program) << (program ? "" : program.error().message);
    if (!program) return;
    program_ = std::move(*program);
    auto& hook = program_->scene().extension<engine::ButtonClickHook>().after_click;
    hook = [this, game_hook = hook](const engine::Button& button) {
      ++now().clicks;
      game_hook(button);
    };
    auto started = program_->start();
    EXPECT_TRUE(started) << (started ? "" : started.error().message);
  }

  // Plays until the second run has ended on the log (and a second more); false if it never did.
  bool play(int limit = 6000) {
    if (!program_) return false;
    for (int i = 0; i < limit && program_->frame(); ++i) {
      watch();
      act();
      if (stage_ == Stage::done && ++frames_after_ >= 45) return true;
    }
    return false;
  }

  int shutdown() { return program_ ? program_->shutdown() : -1; }
  const std::vector<FrameEvents>& frames() const { return frames_; }
  int total(int FrameEvents::*kind) const {
    int sum = 0;
    for (const FrameEvents& f : frames_) sum += f.*kind;
    return sum;
  }
  std::vector<std::string> log() const { return program_->scene().log().texts(); }

 private:
  enum class Stage {
    wait_for_run,
    duckling_placed,
    barrel_placed,
    finish_moved,
    wait_for_next_run,
    log_placed,
    done
  };

  engine::Scene& scene() { return program_->scene(); }
  game::gamemanager& hub() { return *scene().find("GameManager")->get_component<game::gamemanager>(); }
  engine::GameObject& duck() { return *hub().player; }
  game::finishinglineattached& finish() {
    for (const engine::ObjectRef& root : scene().root_objects())
      if (auto* line = root->get_component<game::finishinglineattached>()) return *line;
    ADD_FAILURE() << "no finish line";
    std::abort();
  }
  FrameEvents& now() {
    if (frames_.size() <= frame_) frames_.resize(frame_ + 1);
    return frames_[frame_];
  }
  size_t count_log(const char* text, size_t from) {
    const auto& lines = scene().log().lines();
    size_t n = 0;
    for (size_t i = from; i < lines.size(); ++i) n += lines[i].text == text;
    return n;
  }

  // After each frame: what it did.
  void watch() {
    FrameEvents& events = now();
    const size_t chain = duck().get_component<game::player>()->LittleDucks.size();
    if (chain > chain_) events.joins = static_cast<int>(chain - chain_);
    chain_ = chain;
    events.knocks = static_cast<int>(count_log("handheld: vibrate", log_seen_));
    const bool cleared = hub().ClearlevelUI->active_self();
    events.finishes = cleared && !cleared_ ? 1 : 0;
    cleared_ = cleared;
    const int collisions = static_cast<int>(count_log("collide with player", log_seen_));
    events.splashes = collisions - events.joins - events.finishes;
    log_seen_ = scene().log().lines().size();
    const int popped = finish().i;
    events.coins = events.finishes ? popped : popped - popped_;
    popped_ = popped;
    const bool run = hub().touchmanager->active_self();
    if (frame_ == 0 || run != run_) events.music = run ? MusicId::run : MusicId::menu;
    run_ = run;
    ++frame_;
  }

  bool duck_swimming() {
    return hub().touchmanager->active_self() && duck().get_component<game::player>()->enabled() &&
           !hub().ClearlevelUI->active_self() && !hub().gameover_UI->active_self();
  }

  // A copy of the template `name` whose trigger volume stands just in front of the duck (wherever
  // the template's own origin lies), wired as a trap slot wires it and recorded with the course,
  // so the next restart removes it.
  void place_ahead(const std::string& name) {
    engine::ObjectRef original;
    for (const engine::ObjectRef& root : scene().root_templates())
      if (root->name() == name) original = root;
    ASSERT_TRUE(original) << name;
    const glm::quat heading = duck().transform().rotation();
    const engine::Collider* volume = engine::first_collider(*original);
    const glm::vec3 centre = volume ? volume->center * glm::vec3(1.0f, 0.0f, 1.0f) : glm::vec3(0.0f);
    const glm::vec3 where = duck().transform().position() + heading * (glm::vec3(0.0f, 0.0f, 1.2f) - centre);
    engine::ObjectRef copy = scene().instantiate(original, where, heading);
    if (auto* duckling = copy->get_component<game::littleduckattached>()) duckling->player = hub().player;
    if (auto* small = copy->get_component<game::smalltrapattached>()) small->player = hub().player;
    if (auto* lasting = copy->get_component<game::lastedtrapsattached>()) {
      lasting->player = hub().player;
      lasting->gamemanager = hub().object().ref();
    }
    hub().spawner->get_component<game::spawner>()->allprefabs.push_back(copy);
  }

  // Between frames: puts the next event in the duck's way once the last one happened.
  void act() {
    const FrameEvents& last = frames_.back();
    switch (stage_) {
      case Stage::wait_for_run:
        if (duck_swimming() && ++swum_ > 30) {
          place_ahead("Duckling");
          stage_ = Stage::duckling_placed;
        }
        break;
      case Stage::duckling_placed:
        if (last.joins > 0) {
          place_ahead("SmallTrapBarrel");
          stage_ = Stage::barrel_placed;
        }
        break;
      case Stage::barrel_placed:
        if (last.knocks > 0) {
          finish_home_ = finish().object().transform().position();
          finish().object().transform().set_position(duck().transform().position() + glm::vec3(0, 0, 3));
          stage_ = Stage::finish_moved;
        }
        break;
      case Stage::finish_moved:
        if (last.finishes > 0) {
          finish().object().transform().set_position(finish_home_);
          stage_ = Stage::wait_for_next_run;
          swum_ = 0;
        }
        break;
      case Stage::wait_for_next_run:
        if (duck_swimming() && ++swum_ > 30) {
          place_ahead("LastingTrapLog");
          stage_ = Stage::log_placed;
        }
        break;
      case Stage::log_placed:
        if (last.splashes > 0) stage_ = Stage::done;
        break;
      case Stage::done:
        break;
    }
  }

  std::unique_ptr<app::GameProgram> program_;
  std::vector<FrameEvents> frames_;
  size_t frame_ = 0;
  size_t chain_ = 0;
  size_t log_seen_ = 0;
  bool cleared_ = false;
  int popped_ = 0;
  bool run_ = false;
  Stage stage_ = Stage::wait_for_run;
  int swum_ = 0;
  int frames_after_ = 0;
  glm::vec3 finish_home_{0.0f};
};

// What the game's mixer should have played for these events, on the same settings.
std::vector<int16_t> expected_sound(const std::vector<FrameEvents>& frames, bool effects, bool music) {
  engine::audio::AudioSettings settings;
  settings.output = engine::audio::AudioOutput::virtual_clock;
  settings.sounds_folder = std::filesystem::path(DUCKTRAIL_BINARY_DIR) / "assets/sounds";
  settings.effects_enabled = effects;
  settings.music_enabled = music;
  auto mixer = engine::audio::AudioMixer::open(settings);
  EXPECT_TRUE(mixer) << (mixer ? "" : mixer.error().message);
  std::vector<int16_t> samples;
  if (!mixer) return samples;
  for (const FrameEvents& f : frames) {
    auto play = [&](SoundId sound, int times) {
      for (int i = 0; i < times; ++i) mixer->play(sound);
    };
    play(SoundId::click, f.clicks);
    play(SoundId::quack, f.joins);
    play(SoundId::bonk, f.knocks);
    play(SoundId::splash, f.splashes);
    play(SoundId::fanfare, f.finishes);
    play(SoundId::coin, f.coins);
    if (f.music) mixer->set_music(*f.music);
    const auto frame = mixer->render_frame(1.0 / 45.0);
    samples.insert(samples.end(), frame.begin(), frame.end());
  }
  return samples;
}

void write_settings(const std::filesystem::path& data_dir, bool effects, bool music, bool vibration) {
  std::filesystem::create_directories(data_dir);
  std::ofstream(data_dir / "settings.json") << "{\"sound_effects\": " << (effects ? "true" : "false")
                                            << ", \"music\": " << (music ? "true" : "false")
                                            << ", \"vibration\": " << (vibration ? "true" : "false") << "}\n";
}

// The first frame whose sound differs, or -1.
long first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return static_cast<long>(i / (engine::audio::kChannels * 980));
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()) / (2 * 980));
}

TEST(GameSound, EveryEventIsHeardInItsFrameAndNothingElse) {
  struct Case {
    const char* settings;
    bool effects, music;
  };
  const Case cases[] = {
      {"effects only", true, false},
      {"music only", false, true},
      {"both muted: silence", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ducktrail::test_support::TemporaryFolder folder;
    write_settings(folder / "data", c.effects, c.music, true);
    const auto capture = folder / "sound.wav";
    WatchedGame game(folder / "data", capture.string());
    ASSERT_TRUE(game.play()) << "the events did not all happen";
    ASSERT_EQ(game.shutdown(), 0);

    for (auto kind : {&FrameEvents::clicks, &FrameEvents::joins, &FrameEvents::knocks, &FrameEvents::splashes,
                      &FrameEvents::finishes, &FrameEvents::coins})
      EXPECT_GT(game.total(kind), 0);
    auto heard = engine::audio::load_wav(capture);
    ASSERT_TRUE(heard) << heard.error().message;
    ASSERT_EQ(heard->frames(), game.frames().size() * 980) << "one game frame of sound per frame";
    const std::vector<int16_t> expected = expected_sound(game.frames(), c.effects, c.music);
    EXPECT_EQ(first_difference(heard->samples, expected), -1) << "the first frame that sounds otherwise";
    const bool silent =
        std::all_of(heard->samples.begin(), heard->samples.end(), [](int16_t s) { return s == 0; });
    EXPECT_EQ(silent, !c.effects && !c.music);
  }
}

// Vibration off: each knock still writes the game's "handheld: vibrate" line, but the device's
// haptics (their platform log line, on a machine without a controller) are never asked.
TEST(GameSound, VibrationOffKeepsTheKnocksLogLineButPlaysNoHapticKnock) {
  for (bool vibration : {true, false}) {
    SCOPED_TRACE(vibration ? "vibration on" : "vibration off");
    std::ostringstream said;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(said);
    platform::platform_log().sinks().push_back(sink);
    ducktrail::test_support::TemporaryFolder folder;
    write_settings(folder / "data", false, false, vibration);
    WatchedGame game(folder / "data", "");
    const bool played = game.play();
    platform::platform_log().sinks().pop_back();
    ASSERT_TRUE(played);
    ASSERT_EQ(game.shutdown(), 0);
    const int knocks = game.total(&FrameEvents::knocks);
    ASSERT_GT(knocks, 0);
    const auto log = game.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "handheld: vibrate"), knocks);
    int haptic_knocks = 0;
    const std::string text = said.str();
    for (size_t at = text.find("haptics: light impact"); at != std::string::npos;
         at = text.find("haptics: light impact", at + 1))
      ++haptic_knocks;
    EXPECT_EQ(haptic_knocks, vibration ? knocks : 0);
  }
}

}  // namespace
