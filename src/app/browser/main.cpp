// Entry point of the game in a browser. The page's address gives the options (?replay=<script>,
// ?seed=N, ?device=ID, ?backend=URL, ?frames=N, ?log=LEVEL, ?speed=N: a replay's frames per
// slot); the backend is the server that
// served the page unless one is named. The frames are stepped by the browser's animation frames,
// at most at the game's 45 per second: a frame runs when its slot is due, so a 60 Hz display
// runs three frames in four refreshes. The page hears of the first frame and can read the frame
// statistics (ducktrail_frame_stats) and whether the program ended (ducktrail_finished).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/game/game_options.h"
#include "app/game/game_program.h"
#include "app/game/state_dump.h"
#include "engine/core/clock.h"
#include "platform/browser/browser_storage.h"
#include "platform/device/browser_device_id.h"

namespace {

constexpr double kFrameSlotMs = 1000.0 / 45.0;
// A replay's frame waits at most this long for the backend's answers before it goes on.
constexpr double kReplayAnswerWaitMs = 10000.0;

struct BrowserLoop {
  std::unique_ptr<app::GameProgram> program;
  int frames_per_slot = 1;  // ?speed=N: a replay's fixed-step frames, N to a slot
  bool replay = false;
  double waiting_since_ms = -1.0;  // a replay's frame waiting for backend answers, since when
  double next_due_ms = 0.0;
  uint64_t frames = 0;
  bool finished = false;
  int exit_code = 0;
};

BrowserLoop* running = nullptr;

// The device's preferences file lives in the page's memory file system; it is kept in the page's
// storage, restored before the program starts and stored again whenever it changed.
constexpr const char* kSettingsFile = "/data/settings.json";
constexpr const char* kSettingsKey = "ducktrail.settings";

void restore_settings() {
  auto kept = platform::browser_storage_get(kSettingsKey);
  if (!kept) return;
  std::filesystem::create_directories("/data");
  std::ofstream(kSettingsFile, std::ios::binary | std::ios::trunc) << *kept;
}

void keep_settings_if_changed() {
  static std::filesystem::file_time_type stored{};
  std::error_code error;
  const auto written = std::filesystem::last_write_time(kSettingsFile, error);
  if (error || written == stored) return;
  stored = written;
  std::ifstream in(kSettingsFile, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto kept = platform::browser_storage_set(kSettingsKey, text); !kept)
    std::fprintf(stderr, "ducktrail: %s; the settings last until the page is closed\n",
                 kept.error().message.c_str());
}

// clang-format off
EM_JS(char*, page_query, (const char* name), {
  const value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const pointer = _malloc(size);
  stringToUTF8(value, pointer, size);
  return pointer;
});
EM_JS(char*, page_origin, (), {
  const value = window.location.origin;
  const size = lengthBytesUTF8(value) + 1;
  const pointer = _malloc(size);
  stringToUTF8(value, pointer, size);
  return pointer;
});
EM_JS(void, tell_page, (const char* what, int value), {
  if (Module['onGameEvent']) Module['onGameEvent'](UTF8ToString(what), value);
});
// clang-format on

std::string query(const char* name, const std::string& fallback = {}) {
  char* value = page_query(name);
  if (!value) return fallback;
  std::string text = value;
  std::free(value);
  return text;
}

std::string origin() {
  char* value = page_origin();
  std::string text = value;
  std::free(value);
  return text;
}

// The options the page's address gives. A replay arrives as its script's text (lines split by
// newlines or ';') and is written where the program reads a --replay file.
app::GameOptions page_options() {
  app::GameOptions options;
  options.backend_url = query("backend", origin());
  options.device_id = query("device");
  options.data_dir = "/data";
  options.log_level = query("log", "info");
  if (auto seed = query("seed"); !seed.empty()) options.seed = std::strtoull(seed.c_str(), nullptr, 10);
  if (auto frames = query("frames"); !frames.empty()) options.frames = std::atoi(frames.c_str());
  if (auto replay = query("replay"); !replay.empty()) {
    for (char& c : replay)
      if (c == ';') c = '\n';
    std::ofstream("/tmp/replay.txt") << replay << "\n";
    options.replay = "/tmp/replay.txt";
    // The replay plays as this browser profile's player (its progress lands at the backend like
    // a person's), unless an identifier is given with it.
    if (options.device_id.empty()) options.device_id = platform::BrowserDeviceId().device_id();
  }
  return options;
}

void finish(BrowserLoop& loop) {
  emscripten_cancel_main_loop();
  loop.exit_code = loop.program->shutdown();
  loop.finished = true;
  std::printf("ducktrail: finished after %llu frames\n", static_cast<unsigned long long>(loop.frames));
  tell_page("finished", loop.exit_code);
}

void step(void* user) {
  auto& loop = *static_cast<BrowserLoop*>(user);
  if (loop.finished) return;
  const double now = emscripten_get_now();
  // Not yet this frame's slot (a little early counts: refreshes jitter).
  if (now + 2.0 < loop.next_due_ms) return;
  // A slot missed (a hidden tab, a long frame) is not made up for.
  loop.next_due_ms += kFrameSlotMs;
  if (loop.next_due_ms < now) loop.next_due_ms = now + kFrameSlotMs;
  for (int i = 0; i < loop.frames_per_slot; ++i) {
    // Once the wait has passed its limit, frames go on until every awaited answer is in.
    if (loop.replay && loop.program->settle_backend_answers() > 0) {
      if (loop.waiting_since_ms < 0.0) loop.waiting_since_ms = now;
      if (now - loop.waiting_since_ms < kReplayAnswerWaitMs) return;  // the answers come between slots
    } else {
      loop.waiting_since_ms = -1.0;
    }
    if (!loop.program->frame()) {
      finish(loop);
      return;
    }
    if (++loop.frames == 1) tell_page("first_frame", 0);
  }
  keep_settings_if_changed();
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* ducktrail_frame_stats() {
  static std::string text;
  text = running && running->program ? running->program->frame_summary().dump() : "{}";
  return text.c_str();
}

// The hub's state and the game's log, as --dump-state writes them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ducktrail_state() {
  static std::string text;
  text = running && running->program ? app::game_state(running->program->scene()).dump() : "{}";
  return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE int ducktrail_finished() { return running && running->finished ? 1 : 0; }

int main() {
  setenv("DUCKTRAIL_ASSETS", "/assets", 1);
  restore_settings();
  const app::GameOptions options = page_options();
  auto program = app::GameProgram::setup(options);
  if (!program) {
    std::fprintf(stderr, "ducktrail: %s\n", program.error().message.c_str());
    tell_page("failed", 1);
    return 1;
  }
  if (auto started = (*program)->start(); !started) {
    std::fprintf(stderr, "ducktrail: %s\n", started.error().message.c_str());
    tell_page("failed", 1);
    return 1;
  }
  if (auto* window = (*program)->window()) {
    window->let_host_pace();
    // A replay's touches are tied to frames: each frame is then a fixed step, as headless.
    if (!options.replay.empty()) window->fix_frame_delta(engine::Clock::kHeadlessFrameDelta);
  }
  running = new BrowserLoop{std::move(*program)};
  running->replay = !options.replay.empty();
  if (running->replay) running->frames_per_slot = std::max(1, std::atoi(query("speed", "1").c_str()));
  emscripten_set_main_loop_arg(step, running, 0, false);
  return 0;
}
