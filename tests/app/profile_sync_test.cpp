// Which profiles skip the disk syncs: only a throwaway one (a bot or replay without both a data
// folder and a device given), whose folder is removed at exit. A player's profile, or a bot's on
// a folder and device it was given, keeps every sync of its embedded backend and outbox journal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/game/game_program.h"
#include "support/temporary_folder.h"

namespace {

// Points the player's default data folder at a test folder while alive.
class DefaultDataFolder {
 public:
  explicit DefaultDataFolder(const std::filesystem::path& folder) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~DefaultDataFolder() {
    if (had_)
      setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

 private:
  bool had_ = false;
  std::string previous_;
};

TEST(ProfileSync, OnlyAThrowawayProfileSkipsTheSyncs) {
  ducktrail::test_support::TemporaryFolder root;
  DefaultDataFolder default_folder(root.path() / "xdg");
  const std::filesystem::path given = root.path() / "given";
  struct Case {
    const char* name;
    bool autoplay;
    std::string replay;
    bool data_dir;
    bool device_id;
    app::ProfileSync expected;
  };
  const std::string replay = (root.path() / "touches.replay").string();
  std::ofstream(replay) << "";  // plays nothing
  const std::vector<Case> cases = {
      {"bot, nothing given", true, "", false, false, app::ProfileSync::none},
      {"replay, nothing given", false, replay, false, false, app::ProfileSync::none},
      {"bot, data folder only", true, "", true, false, app::ProfileSync::none},
      {"bot, device only", true, "", false, true, app::ProfileSync::none},
      {"bot, data folder and device", true, "", true, true, app::ProfileSync::full},
      {"replay, data folder and device", false, replay, true, true, app::ProfileSync::full},
      {"player, data folder", false, "", true, false, app::ProfileSync::full},
      {"player, default data folder", false, "", false, false, app::ProfileSync::full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::GameOptions options;
    options.headless = true;
    options.autoplay = c.autoplay;
    options.replay = c.replay;
    if (c.data_dir) options.data_dir = given.string();
    if (c.device_id) options.device_id = "profile-sync-test-device";
    auto program = app::GameProgram::setup(options);
    ASSERT_TRUE(program) << program.error().message;
    auto started = (*program)->start();
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*program)->profile_sync(), c.expected);
    const app::EmbeddedBackend* backend = (*program)->embedded_backend();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->sync(), c.expected);
    // The unsynced database is never in a folder the player or the caller owns.
    const std::filesystem::path folder = backend->database_path().parent_path();
    const bool theirs = folder == given || folder == root.path() / "xdg" / "ducktrail";
    EXPECT_EQ(theirs, c.expected == app::ProfileSync::full) << folder;
  }
}

}  // namespace
