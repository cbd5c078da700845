// The settings as the game program keeps them: a toggle (here on the pause panel of a new
// player's first run) goes to the file in the player's data folder and the next start reads it back (and
// switches the sound with it); a damaged file starts the game with every setting on; a bot on a throwaway
// profile keeps its settings in the throwaway folder, never in the player's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/game/game_program.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "object_search.h"
#include "platform/preferences/file_preferences.h"
#include "support/temporary_folder.h"

namespace {

using test::descendant;

std::unique_ptr<app::GameProgram> start_game(const app::GameOptions& options) {
  auto program = app::GameProgram::setup(options);
  EXPECT_TRUE(program) << (program ? "" : program.error().message);
  if (!program) return nullptr;
  auto started = (*program)->start();
  EXPECT_TRUE(started) << (started ? "" : started.error().message);
  return std::move(*program);
}

app::GameOptions player(const std::filesystem::path& data_dir) {
  app::GameOptions options;
  options.headless = true;
  options.data_dir = data_dir.string();
  options.device_id = "settings-test-device-01";
  return options;
}

platform::FilePreferences& preferences_of(app::GameProgram& program) {
  return dynamic_cast<platform::FilePreferences&>(*program.scene().services().get<platform::Preferences>());
}

// Presses the named button inside `panel`, as a tap on it would end.
void press(app::GameProgram& program, const std::string& panel, const std::string& name) {
  engine::GameObject* root = descendant(*program.scene().find("UI"), panel);
  ASSERT_NE(root, nullptr) << panel;
  engine::GameObject* button = root->name() == name ? root : descendant(*root, name);
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->get_component<engine::Button>()->click()) << name;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SettingsFile, TogglesReachTheDataFolderAndTheNextStartReadsThem) {
  ducktrail::test_support::TemporaryFolder folder;
  const auto data = folder / "data";
  std::filesystem::create_directories(data);
  std::ofstream(data / "settings.json") << "{\"music\": tru";  // damaged

  {
    auto game = start_game(player(data));
    ASSERT_TRUE(game);
    EXPECT_EQ(preferences_of(*game).current(), platform::DevicePreferences{}) << "all on";
    EXPECT_EQ(preferences_of(*game).path(), data / "settings.json");
    for (int i = 0; i < 5; ++i) game->frame();  // the login: a new player's first run begins
    press(*game, "PauseButton", "PauseButton");
    game->frame();
    press(*game, "PausePanel", "MusicToggle");
    press(*game, "PausePanel", "VibrationToggle");
    game->frame();
    EXPECT_EQ(game->shutdown(), 0);
  }
  EXPECT_NE(read_text(data / "settings.json").find("\"music\": false"), std::string::npos);

  auto again = start_game(player(data));
  ASSERT_TRUE(again);
  EXPECT_EQ(preferences_of(*again).current(), (platform::DevicePreferences{true, false, false}));
  EXPECT_EQ(again->shutdown(), 0);
}

TEST(SettingsFile, ABotKeepsItsSettingsInItsThrowawayFolder) {
  ducktrail::test_support::TemporaryFolder folder;
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string kept = previous ? previous : "";
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);  // the player's own data folder, for this test
  std::filesystem::path throwaway_file;
  {
    app::GameOptions options;
    options.headless = true;
    options.autoplay = true;
    auto game = start_game(options);
    ASSERT_TRUE(game);
    platform::FilePreferences& preferences = preferences_of(*game);
    throwaway_file = preferences.path();
    preferences.change({false, true, true});
    EXPECT_TRUE(std::filesystem::exists(throwaway_file));
    EXPECT_EQ(game->shutdown(), 0);
  }
  if (previous)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_NE(throwaway_file.parent_path(), folder / "ducktrail");
  EXPECT_FALSE(std::filesystem::exists(folder / "ducktrail" / "settings.json"));
  EXPECT_FALSE(std::filesystem::exists(throwaway_file)) << "removed with the throwaway profile";
}

}  // namespace
