// The game in a real window (under Xvfb) with --audio-out: the sound goes to SDL's device, or
// to its dummy driver on a machine without one, without an error, and the capture holds what
// the device played: the menu's music, for as long as the game ran.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "engine/audio/audio_clip.h"
#include "game_process.h"

namespace {

TEST(WindowSound, CaptureHoldsWhatTheDevicePlayed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  test::TemporaryFolder folder;
  const auto capture = folder / "window.wav";
  const auto started = std::chrono::steady_clock::now();
  const test::GameRun run =
      test::run_game({"--frames", "120", "--audio-out", capture.string(), "--data-dir",
                      (folder / "data").string(), "--device-id", "window-sound-device-01"},
                     folder.path());
  const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ducktrail:"), std::string::npos) << run.output;

  auto heard = engine::audio::load_wav(capture);
  ASSERT_TRUE(heard) << heard.error().message;
  const double seconds = static_cast<double>(heard->frames()) / 44100.0;
  EXPECT_GT(seconds, 1.5) << "120 frames at 45 a second, and the start";
  EXPECT_LT(seconds, ran + 0.5) << "no more than the device could play meanwhile";
  // The menu music fades in over its first second and is heard from then on.
  int loudest = 0;
  for (size_t i = 44100 * 2; i < heard->samples.size(); ++i)
    loudest = std::max(loudest, std::abs(static_cast<int>(heard->samples[i])));
  EXPECT_GT(loudest, 1000);
}

}  // namespace
