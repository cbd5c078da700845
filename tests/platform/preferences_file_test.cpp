// The device's preferences in their file: every combination goes round the file unchanged, the
// write leaves no temporary file behind, a missing or damaged file means all on with one line on
// the platform log (and the damaged file stays as it was until a change replaces it), and a
// data folder that cannot be written keeps the changes for the session, said once.
#include "platform/preferences/preferences_file.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/haptics/fake_haptics.h"
#include "platform/haptics/switched_haptics.h"
#include "platform/platform_log.h"
#include "platform/preferences/file_preferences.h"
#include "support/temporary_folder.h"

namespace {

using platform::DevicePreferences;
using platform::FilePreferences;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Collects what the platform log says during a test.
class PreferencesFileTest : public ::testing::Test {
 protected:
  PreferencesFileTest() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    log_.sinks().push_back(sink_);
    log_.set_level(spdlog::level::info);
  }
  ~PreferencesFileTest() override {
    log_.sinks().pop_back();
    log_.set_level(level_);
  }
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(lines_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ducktrail::test_support::TemporaryFolder folder;

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::logger& log_ = platform::platform_log();
  const spdlog::level::level_enum level_ = log_.level();
};

TEST_F(PreferencesFileTest, EveryCombinationGoesRoundTheFile) {
  const auto path = folder / "data" / "settings.json";  // the folder is made on the first write
  for (int bits = 0; bits < 8; ++bits) {
    const DevicePreferences wanted{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    SCOPED_TRACE(bits);
    {
      FilePreferences preferences(path);
      std::vector<DevicePreferences> heard;
      preferences.observe([&](const DevicePreferences& now) { heard.push_back(now); });
      preferences.change(wanted);
      EXPECT_EQ(preferences.current(), wanted);
      preferences.change(wanted);  // no change: nothing written, nobody told
      EXPECT_LE(heard.size(), 1u);
    }
    FilePreferences reopened(path);
    EXPECT_EQ(reopened.current(), wanted);
    auto read = platform::read_preferences_file(path);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, wanted);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp")) << "renamed into place";
  }
  EXPECT_EQ(read_text(path), "{\n  \"music\": true,\n  \"sound_effects\": true,\n  \"vibration\": true\n}\n");
}

TEST_F(PreferencesFileTest, MissingOrDamagedFilesMeanAllOnWithOneLogLine) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file at all
    const char* logged;
  };
  const Case cases[] = {
      {"missing", nullptr, "does not exist yet"},
      {"empty", "", "is not JSON"},
      {"cut short", "{\"music\": fal", "is not JSON"},
      {"binary junk", "\x01\x02\xff\xfe", "is not JSON"},
      {"a list", "[true, false]", "is not a JSON object"},
      {"a word for a switch", "{\"music\": \"off\", \"vibration\": false}", "\"music\" is not true or false"},
      {"a number for a switch", "{\"sound_effects\": 0}", "\"sound_effects\" is not true or false"},
  };
  const auto path = folder / "settings.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (c.text) write_text(path, c.text);
    const size_t before = log_lines().size();
    FilePreferences preferences(path);
    EXPECT_EQ(preferences.current(), DevicePreferences{});
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_NE(lines.back().find(path.string()), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("every setting is on"), std::string::npos) << lines.back();
    if (c.text) {
      EXPECT_EQ(read_text(path), c.text) << "a damaged file is left for a look";
    }
  }
  // A partial file is not damaged: what it says holds, the rest is on.
  write_text(path, "{\"vibration\": false, \"volume\": 7}");
  EXPECT_EQ(FilePreferences(path).current(), (DevicePreferences{true, true, false}));
}

// Root writes anywhere: the folder's own mode would not stop it, so the body runs in a child
// process that gives up root first (gtest's EXPECT_EXIT makes one). Its exit code says what
// went wrong: 3 root kept, 4 a change lost, 5 the file touched, 6 not said exactly once.
void change_in_a_read_only_folder(const std::filesystem::path& folder) {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
  std::ostringstream said;
  platform::platform_log().sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_st>(said));
  const auto path = folder / "settings.json";
  FilePreferences preferences(path);
  std::vector<DevicePreferences> heard;
  preferences.observe([&](const DevicePreferences& now) { heard.push_back(now); });
  preferences.change({false, true, true});
  preferences.change({false, false, true});
  if (preferences.current() != DevicePreferences{false, false, true} || heard.size() != 2) std::_Exit(4);
  if (read_text(path) != "{\"vibration\": false}" || std::filesystem::exists(folder / "settings.json.tmp"))
    std::_Exit(5);
  const std::string text = said.str();
  const std::string line = "changes hold until the game closes";
  const size_t first = text.find(line);
  if (first == std::string::npos || text.find(line, first + 1) != std::string::npos) std::_Exit(6);
  std::_Exit(0);
}

TEST_F(PreferencesFileTest, ReadOnlyDataFolderKeepsChangesForTheSessionSaidOnce) {
  const auto data = folder / "data";
  std::filesystem::create_directories(data);
  write_text(data / "settings.json", "{\"vibration\": false}");
  chmod(folder.path().c_str(), 0755);  // the child without root must reach it
  chmod(data.c_str(), 0555);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // earlier tests of this program start threads
  EXPECT_EXIT(change_in_a_read_only_folder(data), ::testing::ExitedWithCode(0),
              "settings: .*settings.json.tmp: cannot create: Permission denied; changes hold until the game "
              "closes");
  chmod(data.c_str(), 0755);
}

TEST(SwitchedHaptics, PassesEveryCallOnOnlyWhileOn) {
  platform::FakeHaptics device;
  platform::SwitchedHaptics haptics(device);
  haptics.light_impact();
  haptics.set_enabled(false);
  haptics.light_impact();
  haptics.vibrate();
  haptics.set_enabled(true);
  haptics.vibrate();
  EXPECT_EQ(device.calls, (std::vector<std::string>{"light_impact", "vibrate"}));
}

}  // namespace
