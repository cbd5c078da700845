// The game program's wiring and frame loop.
//
// Order matters at both ends: the backend (embedded or hosted) is reachable before the scene
// loads, because the hub logs in from its start hook and does not retry; and at exit the
// backend client (declared after the scene) goes first, so no callback is posted into a dead
// queue, and the embedded server (declared before it) last.
#include "app/game/game_app.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>

#include "app/game/asset_paths.h"
#include "app/game/autoplay_bot.h"
#include "app/game/embedded_backend.h"
#include "app/game/frame_stats.h"
#include "app/game/input_replay.h"
#include "app/game/run_report.h"
#include "app/game/settled_backend.h"
#include "app/game/state_dump.h"
#include "app/game/throwaway_profile.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/ui_system.h"
#include "engine/window_loop.h"
#include "game/game_components.h"
#include "platform/ads/simulated_ad_network.h"
#include "platform/backend/http_backend_client.h"
#include "platform/backend/offline_backend_client.h"
#include "platform/device/desktop_device_id.h"
#include "platform/game_settings.h"
#include "platform/haptics/desktop_haptics.h"

namespace app {
namespace {

// Headless frames wait this long at most for the backend's answers (see SettledBackendClient).
constexpr std::chrono::milliseconds kHeadlessAnswerWait{5000};

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

bool write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int run_game(const GameOptions& options) {
  FrameStats frame_stats(FrameStats::Clock::now());
  spdlog::set_level(spdlog::level::from_str(options.log_level));
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);

  // ---- Profile: a throwaway one for bots and replays, else the player's own -----------------
  const bool needs_throwaway =
      options.plays_without_a_person() && (options.data_dir.empty() || options.device_id.empty());
  const std::optional<ThrowawayProfile> throwaway =
      needs_throwaway ? ThrowawayProfile::create() : std::optional<ThrowawayProfile>{};
  if (needs_throwaway) {
    if (!throwaway) {
      std::fprintf(stderr, "ducktrail: cannot create a temporary profile folder\n");
      return 1;
    }
  }
  const std::filesystem::path data_dir = throwaway                   ? throwaway->data_dir()
                                         : !options.data_dir.empty() ? std::filesystem::path(options.data_dir)
                                                                     : EmbeddedBackend::default_data_folder();

  // ---- Backend: embedded unless a hosted one is named ---------------------------------------
  std::unique_ptr<EmbeddedBackend> embedded;
  std::string backend_url = options.backend_url;
  if (backend_url.empty()) {
    std::string error;
    embedded = EmbeddedBackend::start(data_dir, asset_path("title.toml"), &error);
    if (embedded) {
      backend_url = embedded->base_url();
    } else {
      // The game still starts: it talks to an offline client and takes its failure paths.
      std::fprintf(stderr, "ducktrail: the embedded backend did not start: %s\n", error.c_str());
    }
  }

  const uint64_t seed = options.seed.value_or(std::random_device{}());
  engine::Scene scene(seed);
  engine::register_engine_components();
  register_game_components();

  platform::GameSettings settings;
  engine::MainThreadQueue backend_inbox;
  std::unique_ptr<platform::BackendClient> backend_client;
  if (backend_url.empty()) {
    backend_client = std::make_unique<platform::OfflineBackendClient>(backend_inbox);
  } else {
    platform::HttpBackendSettings backend_settings;
    backend_settings.base_url = backend_url;
    backend_client = std::make_unique<platform::HttpBackendClient>(backend_inbox, backend_settings);
  }
  SettledBackendClient backend(*backend_client, backend_inbox, scene.tasks());
  if (!options.title_id.empty()) backend.set_title_id(options.title_id);
  // The machine's own identifier, unless one is given (or made for a throwaway profile).
  platform::DesktopDeviceIdSettings device_settings;
  device_settings.override_id = !options.device_id.empty() ? options.device_id
                                : throwaway                ? throwaway->device_id()
                                                           : std::string{};
  platform::DesktopDeviceId device(device_settings);
  platform::DesktopHaptics haptics;
  platform::SimulatedAdNetwork ads(scene);
  scene.services().set<platform::GameSettings>(&settings);
  scene.services().set<platform::BackendClient>(&backend);
  scene.services().set<platform::DeviceIdSource>(&device);
  scene.services().set<platform::Haptics>(&haptics);
  scene.services().set<platform::AdNetwork>(&ads);

  // ---- Window (or none) and the UI ----------------------------------------------------------
  std::unique_ptr<engine::WindowLoop> window;
  if (!options.headless) {
    auto opened = engine::WindowLoop::open(engine::WindowOptions{});
    if (!opened) {
      std::fprintf(stderr, "ducktrail: cannot open a window: %s (try --headless)\n",
                   opened.error().message.c_str());
      return 1;
    }
    window = std::move(*opened);
    window->install(scene);
  }
  scene.add_system(std::make_unique<engine::UiSystem>(scene));

  // ---- Scene --------------------------------------------------------------------------------
  const std::filesystem::path scene_file =
      options.scene.empty() ? asset_path("scenes/main.json") : std::filesystem::path(options.scene);
  if (auto loaded = engine::load_scene_file(scene, scene_file); !loaded) {
    std::fprintf(stderr, "ducktrail: %s\n", loaded.error().text().c_str());
    return 1;
  }

  // ---- Who plays ----------------------------------------------------------------------------
  std::optional<ReplayPlayer> replay;
  if (!options.replay.empty()) {
    std::ifstream in(options.replay);
    std::string error;
    auto script = parse_replay(in, &error);
    if (script) {
      replay.emplace(std::move(*script));
      if (!replay->validate(scene, &error)) replay.reset();
    }
    if (!replay) {
      std::fprintf(stderr, "ducktrail: %s: %s\n", options.replay.c_str(), error.c_str());
      return 1;
    }
  }
  std::ofstream record;
  if (!options.record.empty()) {
    record.open(options.record, std::ios::out | std::ios::trunc);
    if (!record) {
      std::fprintf(stderr, "ducktrail: cannot write %s\n", options.record.c_str());
      return 1;
    }
  }
  std::optional<AutoplayBot> bot;
  if (options.autoplay) bot.emplace(record.is_open() ? &record : nullptr);
  RunTracker runs;
  RunReportFile report;
  if (!options.report.empty()) {
    std::string error;
    if (!report.open(options.report, &error)) {
      std::fprintf(stderr, "ducktrail: %s\n", error.c_str());
      return 1;
    }
  }

  // ---- Frames -------------------------------------------------------------------------------
  // Headless with nothing to bound it would run forever: it then stops at a signal.
  for (uint64_t frame = 0; !stop_requested; ++frame) {
    if (options.frames > 0 && frame >= static_cast<uint64_t>(options.frames)) break;
    if (options.runs > 0 && runs.finished_runs() >= options.runs) break;
    if (replay) {
      if (replay->finished() && options.frames == 0 && !options.autoplay && options.runs == 0) break;
      replay->before_frame(scene);
    }
    if (bot) bot->before_frame(scene);
    backend.hand_on_answers(window ? std::chrono::milliseconds{0} : kHeadlessAnswerWait);
    if (window) {
      if (!window->run_frame(scene)) break;
    } else {
      scene.run_frame(engine::Clock::kHeadlessFrameDelta, false);
    }
    frame_stats.frame_done();
    if (auto ended = runs.after_frame(scene); ended && !options.report.empty()) report.write(*ended);
  }

  // ---- At exit ------------------------------------------------------------------------------
  // Requests still on their way (the writes of a level just cleared) finish before the client
  // goes; their answers are not run any more.
  backend.hand_on_answers(kHeadlessAnswerWait);
  int exit_code = 0;
  if (window && !options.screenshot.empty()) {
    if (auto saved = window->window().save_screenshot(options.screenshot); !saved) {
      std::fprintf(stderr, "ducktrail: screenshot: %s\n", saved.error().message.c_str());
      exit_code = 1;
    }
  }
  if (!options.frame_stats.empty() &&
      !write_text_file(options.frame_stats, frame_stats.summary().dump(2) + "\n")) {
    std::fprintf(stderr, "ducktrail: cannot write %s\n", options.frame_stats.c_str());
    exit_code = 1;
  }
  if (!options.dump_state.empty() && !write_text_file(options.dump_state, game_state(scene).dump(2) + "\n")) {
    std::fprintf(stderr, "ducktrail: cannot write %s\n", options.dump_state.c_str());
    exit_code = 1;
  }
  return exit_code;
}

}  // namespace app
