// The game program's phases: see game_program.h for what each does and why the order matters.
#include "app/game/game_program.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/game/asset_paths.h"
#include "app/game/state_dump.h"
#include "engine/engine_components.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_system.h"
#include "game/game_components.h"
#include "platform/backend/offline_backend_client.h"

namespace app {
namespace {

// Headless frames wait this long at most for the backend's answers (see SettledBackendClient):
// long enough for a slow backend, after which a bot or replay goes on while the writes wait in
// the outbox.
constexpr std::chrono::milliseconds kHeadlessAnswerWait{30000};
// A closing window waits this long at most for the writes still on their way; whatever is not
// answered by then is in the outbox's journal and sent at the next start.
constexpr std::chrono::milliseconds kWindowClosingWait{3000};
// The outbox's journal in the data folder (see platform/backend/outbox_journal.h).
constexpr const char* kOutboxJournalFile = "outbox.journal";

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

bool write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

GameProgram::GameProgram(const GameOptions& options)
    : options_(options), frame_stats_(FrameStats::Clock::now()), runs_(RunTracker::Clock::now()) {}

// ---- Setup ----------------------------------------------------------------------------------

engine::Result<std::unique_ptr<GameProgram>> GameProgram::setup(const GameOptions& options) {
  spdlog::set_level(spdlog::level::from_str(options.log_level));
  // Headless never opens an audio device; should anything ask SDL for one, it is the silent kind.
  if (options.headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);

  std::unique_ptr<GameProgram> program(new GameProgram(options));
  if (GameAudio::needs_sounds(options.headless, options.audio_out))
    program->sounds_ = GameAudio::read_sounds_ahead(sounds_folder());
  if (auto opened = program->open_profile(); !opened) return opened.error();
  program->start_embedded_backend();
  program->make_scene();
  if (auto opened = program->open_window(); !opened) return opened.error();
  if (auto provided = program->provide_services(); !provided) return provided.error();
  return program;
}

// A throwaway profile for bots and replays, else the player's own data folder. Only a throwaway
// profile's storage skips the syncs: it is removed at exit.
engine::Result<> GameProgram::open_profile() {
  const bool needs_throwaway =
      options_.plays_without_a_person() && (options_.data_dir.empty() || options_.device_id.empty());
  if (needs_throwaway) {
    auto made = ThrowawayProfile::create();
    if (!made) return engine::Error{"cannot create a temporary profile folder"};
    throwaway_.emplace(std::move(*made));
  }
  data_dir_ = throwaway_                   ? throwaway_->data_dir()
              : !options_.data_dir.empty() ? std::filesystem::path(options_.data_dir)
                                           : EmbeddedBackend::default_data_folder();
  profile_sync_ = throwaway_ ? ProfileSync::none : ProfileSync::full;
  return {};
}

// The embedded backend unless a hosted one is named, started on a thread of its own: its
// database and port are ready by the time the scene has loaded. When it cannot start, the game
// still starts: it talks to an offline client, which keeps the player's writes for a later start
// (see connect_backend).
void GameProgram::start_embedded_backend() {
  backend_url_ = options_.backend_url;
  if (!backend_url_.empty()) return;
  embedded_starting_ = std::async(
      std::launch::async, [data_dir = data_dir_, title = asset_path("title.toml"), sync = profile_sync_] {
        return EmbeddedBackend::start(data_dir, title, sync);
      });
}

void GameProgram::finish_embedded_backend() {
  if (!embedded_starting_.valid()) return;
  auto started = embedded_starting_.get();
  if (started) {
    embedded_ = std::move(*started);
    backend_url_ = embedded_->base_url();
  } else {
    embedded_failure_ = started.error().message;
    std::fprintf(stderr, "ducktrail: the embedded backend did not start: %s\n", embedded_failure_.c_str());
  }
}

// The scene, seeded, with every component type its files may name.
void GameProgram::make_scene() {
  const uint64_t seed = options_.seed.value_or(std::random_device{}());
  scene_ = std::make_unique<engine::Scene>(seed);
  engine::register_engine_components();
  game::register_game_components();
}

// The client of the backend started or named, installed as the scene's backend service, its
// answers handed to the scene's frames. Writes
// go through the outbox in the data folder, whatever the backend: a throwaway profile's folder is
// removed at exit, so its journal is not synced. Without a backend (the embedded one did not
// start) the offline client keeps them there for the next start that has one. A backend address
// that cannot be used, or a journal that cannot be (another game process owns the data folder),
// stops the program with the reason: the progress played there could not be kept.
engine::Result<> GameProgram::connect_backend() {
  platform::OutboxSettings outbox;
  outbox.journal = data_dir_ / kOutboxJournalFile;
  outbox.sync =
      profile_sync_ == ProfileSync::none ? platform::JournalSync::none : platform::JournalSync::each_append;
  if (backend_url_.empty()) {
    auto offline = platform::OfflineBackendClient::keeping_writes(
        backend_inbox_, "no_backend", "the embedded backend did not start: " + embedded_failure_, outbox);
    if (!offline) return engine::Error{"nothing played could be kept: " + offline.error().message};
    std::fprintf(stderr,
                 "ducktrail: playing offline; what the player earns is kept in %s for the next start\n",
                 outbox.journal.string().c_str());
    backend_client_ = std::move(*offline);
  } else {
    auto hosted = connect_hosted_backend(backend_inbox_,
                                         HostedBackend{backend_url_, options_.backend_ca, outbox.journal,
                                                       outbox.sync == platform::JournalSync::each_append});
    if (!hosted) return hosted.error();
    backend_client_ = std::move(*hosted);
  }
  backend_ = std::make_unique<SettledBackendClient>(*backend_client_, backend_inbox_, scene_->tasks());
  if (!options_.title_id.empty()) backend_->set_title_id(options_.title_id);
  scene_->services().set<platform::BackendClient>(backend_.get());
  return {};
}

engine::Result<> GameProgram::provide_services() {
  // The machine's own identifier, unless one is given (or made for a throwaway profile).
  device_ = make_device_id(!options_.device_id.empty() ? options_.device_id
                           : throwaway_                ? throwaway_->device_id()
                                                       : std::string{});
  ads_ = std::make_unique<platform::SimulatedAdNetwork>(*scene_);
  engine::Services& services = scene_->services();
  services.set<platform::GameSettings>(&settings_);
  services.set<platform::DeviceIdSource>(device_.get());
  services.set<platform::Haptics>(&vibration_);
  services.set<platform::AdNetwork>(ads_.get());

  // The device's own preferences, kept in the data folder (a throwaway one for bots and
  // replays), and the sound they switch.
  preferences_ = std::make_unique<platform::FilePreferences>(data_dir_ / "settings.json");
  GameAudioSettings audio_settings{options_.headless, sounds_folder(), options_.audio_out,
                                   preferences_->current(), std::nullopt};
  if (sounds_.valid()) audio_settings.sounds = sounds_.get();
  auto audio = GameAudio::open(std::move(audio_settings));
  if (!audio) return audio.error();
  audio_ = std::move(*audio);
  vibration_.set_enabled(preferences_->current().vibration);
  preferences_->observe([this](const platform::DevicePreferences& now) {
    audio_->apply(now);
    vibration_.set_enabled(now.vibration);
  });
  services.set<platform::Preferences>(preferences_.get());
  services.set<game::SoundService>(audio_.get());
  scene_->extension<engine::ButtonClickHook>().after_click = [audio = audio_.get()](const engine::Button&) {
    audio->play(engine::audio::SoundId::click);
  };
  return {};
}

// The window (none headless) and the UI.
engine::Result<> GameProgram::open_window() {
  if (!options_.headless) {
    auto opened = engine::WindowLoop::open(engine::WindowOptions{});
    if (!opened)
      return engine::Error{"cannot open a window: " + opened.error().message + " (try --headless)"};
    window_ = std::move(*opened);
    frame_stats_.window_shown();
    window_->install(*scene_);
  }
  auto& ui = scene_->add_system(std::make_unique<engine::UiSystem>(*scene_));
  // The fonts bake while the scene loads and the world's first picture is drawn.
  if (window_) ui.bake_fonts_ahead();
  return {};
}

// ---- Start ----------------------------------------------------------------------------------

engine::Result<> GameProgram::start() {
  const std::filesystem::path scene_file =
      options_.scene.empty() ? asset_path("scenes/main.json") : std::filesystem::path(options_.scene);
  auto loaded = engine::load_scene_file(*scene_, scene_file);
  // Whatever the scene, the embedded backend is not left starting.
  finish_embedded_backend();
  if (!loaded) return engine::Error{loaded.error().text()};
  if (auto connected = connect_backend(); !connected) return connected.error();
  return choose_players();
}

// A replay, the autoplay bot (recording its touches if asked), and the run report.
engine::Result<> GameProgram::choose_players() {
  if (!options_.replay.empty()) {
    std::ifstream in(options_.replay);
    auto script = parse_replay(in);
    if (!script) return engine::Error{options_.replay + ": " + script.error().message};
    replay_.emplace(std::move(*script));
    if (auto valid = replay_->validate(*scene_); !valid) {
      return engine::Error{options_.replay + ": " + valid.error().message};
    }
  }
  if (!options_.record.empty()) {
    record_.open(options_.record, std::ios::out | std::ios::trunc);
    if (!record_) return engine::Error{"cannot write " + options_.record};
  }
  if (options_.autoplay) bot_.emplace(record_.is_open() ? &record_ : nullptr);
  if (!options_.report.empty()) {
    if (auto opened = report_.open(options_.report); !opened) return opened.error();
  }
  return {};
}

// ---- One frame ------------------------------------------------------------------------------

bool GameProgram::frame() {
  // Headless with nothing to bound it would run forever: it then stops at a signal.
  if (stop_requested) return false;
  if (options_.frames > 0 && frame_ >= static_cast<uint64_t>(options_.frames)) return false;
  if (options_.runs > 0 && runs_.finished_runs() >= options_.runs) return false;
  if (replay_) {
    if (replay_->finished() && options_.frames == 0 && !options_.autoplay && options_.runs == 0) return false;
    replay_->before_frame(*scene_);
  }
  if (bot_) bot_->before_frame(*scene_);
  backend_->hand_on_answers(window_ ? std::chrono::milliseconds{0} : kHeadlessAnswerWait);
  if (window_) {
    if (!window_->run_frame(*scene_)) return false;
  } else {
    scene_->run_frame(engine::Clock::kHeadlessFrameDelta, false);
  }
  audio_->after_frame();
  ++frame_;
  frame_stats_.frame_done();
  if (auto ended = runs_.after_frame(*scene_); ended && !options_.report.empty()) report_.write(*ended);
  return true;
}

size_t GameProgram::settle_backend_answers() {
  if (!backend_) return 0;
  backend_->hand_on_answers();
  if (backend_->pending_writes().retrying) return 0;
  return backend_->in_flight() - backend_->late();
}

// ---- Shutdown -------------------------------------------------------------------------------

int GameProgram::shutdown() {
  // Requests still on their way (the writes of a level just cleared) finish before the client
  // goes; their answers are not run any more. Writes not answered by then stay in the outbox.
  if (backend_) backend_->hand_on_answers(window_ ? kWindowClosingWait : kHeadlessAnswerWait);
  int exit_code = 0;
  if (window_ && !options_.screenshot.empty()) {
    if (auto saved = window_->window().save_screenshot(options_.screenshot); !saved) {
      std::fprintf(stderr, "ducktrail: screenshot: %s\n", saved.error().message.c_str());
      exit_code = 1;
    }
  }
  if (!options_.frame_stats.empty() &&
      !write_text_file(options_.frame_stats, frame_stats_.summary().dump(2) + "\n")) {
    std::fprintf(stderr, "ducktrail: cannot write %s\n", options_.frame_stats.c_str());
    exit_code = 1;
  }
  if (auto finished = audio_->finish(); !finished) {
    std::fprintf(stderr, "ducktrail: %s\n", finished.error().message.c_str());
    exit_code = 1;
  }
  if (!options_.dump_state.empty() &&
      !write_text_file(options_.dump_state, game_state(*scene_).dump(2) + "\n")) {
    std::fprintf(stderr, "ducktrail: cannot write %s\n", options_.dump_state.c_str());
    exit_code = 1;
  }
  return exit_code;
}

int run_game(const GameOptions& options) {
  int exit_code = 0;
  ProgramPace pace;
  RunTracker::Clock::time_point program_start;
  {
    auto program = GameProgram::setup(options);
    if (!program) {
      std::fprintf(stderr, "ducktrail: %s\n", program.error().message.c_str());
      return 1;
    }
    if (auto started = (*program)->start(); !started) {
      std::fprintf(stderr, "ducktrail: %s\n", started.error().message.c_str());
      return 1;
    }
    while ((*program)->frame()) {
    }
    exit_code = (*program)->shutdown();
    pace = (*program)->pace();
    program_start = (*program)->program_start();
  }
  // The program is gone: its backend client, scene, embedded server and throwaway folder too.
  if (options.headless) {
    pace.wall_seconds = std::chrono::duration<double>(RunTracker::Clock::now() - program_start).count();
    std::printf("%s\n", pace.text().c_str());
  }
  return exit_code;
}

}  // namespace app
