// The game program in phases, so that a desktop loop and a browser's main loop can both drive
// it one frame at a time:
//   setup()     the profile folder, the embedded backend set starting on a thread of its own,
//               the window (or none: it opens early and shows the sky while the rest loads, its
//               fonts baking meanwhile), the platform services, the device's preferences and the
//               sound
//   start()     the game's scene (while the embedded backend starts), then the backend client
//               (embedded or hosted), and who plays: a person, a replay or the autoplay bot
//   frame()     one frame, then its sound; false once the program should end
//   shutdown()  writes in flight finish (or wait in the outbox's journal for the next start); the
//               screenshot, frame statistics, state dump and the sound capture
//
// Order matters at both ends: the backend client is installed before the first frame, because
// the hub logs in from its start hook (run at the first frame); at exit the backend client goes
// before the scene, so no callback is posted into a dead queue, and the embedded server goes last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>

#include "app/game/autoplay_bot.h"
#include "app/game/embedded_backend.h"
#include "app/game/frame_stats.h"
#include "app/game/game_audio.h"
#include "app/game/game_options.h"
#include "app/game/input_replay.h"
#include "app/game/platform_parts.h"
#include "app/game/profile_sync.h"
#include "app/game/run_report.h"
#include "app/game/settled_backend.h"
#include "app/game/throwaway_profile.h"
#include "engine/core/result.h"
#include "engine/core/scene.h"
#include "engine/window_loop.h"
#include "platform/ads/simulated_ad_network.h"
#include "platform/game_settings.h"
#include "platform/haptics/switched_haptics.h"
#include "platform/preferences/file_preferences.h"

namespace app {

class GameProgram {
 public:
  // Errors name what failed ("cannot open a window: … (try --headless)").
  static engine::Result<std::unique_ptr<GameProgram>> setup(const GameOptions& options);
  engine::Result<> start();
  // Runs one frame. False when the frames, runs or replay asked for are done, the window was
  // closed, or a stop signal arrived; then call shutdown().
  bool frame();
  // Returns the process exit code.
  int shutdown();

  // The game's scene, for tests that watch a program frame by frame.
  engine::Scene& scene() { return *scene_; }
  // The window, or null headless (the browser's loop lets the page pace it).
  engine::WindowLoop* window() { return window_.get(); }
  // Whether the profile's storage waits for the disk (none for a throwaway profile), and the
  // embedded backend after start() (null when a hosted one is named or it did not start): for
  // tests.
  ProfileSync profile_sync() const { return profile_sync_; }
  const EmbeddedBackend* embedded_backend() const { return embedded_.get(); }
  // The frames simulated so far and the finished runs, against the wall time since setup().
  ProgramPace pace() const { return runs_.pace(); }
  // Hands on the backend answers that have arrived and returns how many requests still await
  // theirs (none once the backend is found away): a browser's replay waits for them between
  // frames, as a headless run waits before each frame, so it sees the frames a headless run sees.
  size_t settle_backend_answers();
  // The frame-time statistics so far (what --frame-stats writes at exit).
  nlohmann::json frame_summary() const { return frame_stats_.summary(); }
  RunTracker::Clock::time_point program_start() const { return runs_.program_start(); }

 private:
  explicit GameProgram(const GameOptions& options);
  engine::Result<> open_profile();
  void start_embedded_backend();
  void finish_embedded_backend();
  void make_scene();
  engine::Result<> connect_backend();
  engine::Result<> provide_services();
  engine::Result<> open_window();
  engine::Result<> choose_players();

  const GameOptions options_;
  FrameStats frame_stats_;
  std::optional<ThrowawayProfile> throwaway_;
  std::filesystem::path data_dir_;
  ProfileSync profile_sync_ = ProfileSync::full;
  // The embedded backend starting on its own thread from setup() until start() needs it.
  std::future<engine::Result<std::unique_ptr<EmbeddedBackend>>> embedded_starting_;
  std::unique_ptr<EmbeddedBackend> embedded_;
  std::string backend_url_;
  std::string embedded_failure_;  // why the embedded backend did not start

  // The sound files, read on a worker thread from the start until the mixer opens.
  std::future<engine::Result<engine::audio::SoundBank>> sounds_;
  // Before the scene, so they outlive it: its services point at them.
  std::unique_ptr<platform::FilePreferences> preferences_;
  std::unique_ptr<GameAudio> audio_;

  std::unique_ptr<engine::Scene> scene_;
  platform::GameSettings settings_;
  engine::MainThreadQueue backend_inbox_;
  std::unique_ptr<platform::BackendClient> backend_client_;
  std::unique_ptr<SettledBackendClient> backend_;
  std::unique_ptr<platform::DeviceIdSource> device_;
  std::unique_ptr<platform::Haptics> haptics_ = make_haptics();
  platform::SwitchedHaptics vibration_{*haptics_};  // the player's vibration setting
  std::unique_ptr<platform::SimulatedAdNetwork> ads_;
  std::unique_ptr<engine::WindowLoop> window_;

  std::optional<ReplayPlayer> replay_;
  std::ofstream record_;
  std::optional<AutoplayBot> bot_;
  RunTracker runs_;
  RunReportFile report_;
  uint64_t frame_ = 0;
};

// setup, start, frames until done, shutdown. Headless, it then prints the program's pace (the
// simulated time of every frame against the wall time from setup to exit) and the runs' own.
// Returns the process exit code.
int run_game(const GameOptions& options);

}  // namespace app
