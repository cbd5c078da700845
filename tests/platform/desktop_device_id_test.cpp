// The desktop device identifier: stable for one machine, different between machines and
// between games, falling back through the machine-id files, overridable, and always a valid
// login identifier.
#include "platform/device/desktop_device_id.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temporary_folder.h"

namespace {

using platform::DesktopDeviceId;
using platform::DesktopDeviceIdSettings;

// Each test writes small machine-id files into a temporary folder, points the settings at them and
// compares the resulting identifiers, so the file cases don't depend on the machine's real id.
// Only the fallback case reads something from the host, and it therefore checks stability and
// form, not a fixed value.
class DesktopDeviceIdTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name, const std::string& content) {
    const auto path = dir.path() / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << content;
    return path;
  }
  // Builds a new DesktopDeviceId on each call, so equal results come from equal inputs and not
  // from a value kept in an object.
  std::string id_from(std::vector<std::filesystem::path> files, std::string game = "Duck Trail") {
    DesktopDeviceIdSettings settings;
    settings.machine_id_files = std::move(files);
    settings.game_name = std::move(game);
    return DesktopDeviceId(settings).device_id();
  }

  ducktrail::test_support::TemporaryFolder dir;
};

TEST_F(DesktopDeviceIdTest, TheSameMachineGivesTheSameIdentifierEveryTime) {
  const auto machine = file("machine-id", "4f1c0e1d2b3a49e8a1b2c3d4e5f60718\n");
  DesktopDeviceIdSettings settings;
  settings.machine_id_files = {machine};
  DesktopDeviceId source(settings);
  const std::string first = source.device_id();
  EXPECT_EQ(source.device_id(), first);
  // The settings above leave game_name at its default while id_from passes "Duck Trail", so this
  // also ties the default to that name.
  EXPECT_EQ(id_from({machine}), first);
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(first.find("4f1c0e1d"), std::string::npos);  // the machine id itself does not show
  EXPECT_EQ(source.source(), "machine-id file");
  EXPECT_EQ(platform::device_id_problem(first), "");
}

TEST_F(DesktopDeviceIdTest, MachinesAndGamesGetDifferentIdentifiers) {
  const auto one = file("one", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
  const auto two = file("two", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n");
  EXPECT_NE(id_from({one}), id_from({two}));
  EXPECT_NE(id_from({one}, "Duck Trail"), id_from({one}, "Another Game"));
}

TEST_F(DesktopDeviceIdTest, MissingOrBlankMachineIdFilesFallThrough) {
  const auto second = file("dbus-machine-id", "cccccccccccccccccccccccccccccccc\n");
  const auto blank = file("blank", "  \n");
  const auto missing = dir.path() / "missing";
  // The blank file holds only spaces and a line break. It must be skipped like the missing one, or
  // it would yield an identifier of its own.
  EXPECT_EQ(id_from({missing, blank, second}), id_from({second}));

  // No machine id anywhere: the host name and user id still give a stable identifier.
  DesktopDeviceIdSettings settings;
  settings.machine_id_files = {missing, blank};
  DesktopDeviceId fallback(settings);
  const std::string id = fallback.device_id();
  EXPECT_EQ(fallback.source(), "host name and user id");
  EXPECT_EQ(platform::device_id_problem(id), "");
  EXPECT_EQ(id_from({missing, blank}), id);
  EXPECT_NE(id, id_from({second}));
}

TEST_F(DesktopDeviceIdTest, AnOverrideIsUsedAsGiven) {
  DesktopDeviceIdSettings settings;
  settings.override_id = "second-player-on-this-pc";
  // A usable machine-id file is present as well, which shows that the override wins over it.
  settings.machine_id_files = {file("machine-id", "dddddddddddddddddddddddddddddddd")};
  DesktopDeviceId source(settings);
  EXPECT_EQ(source.device_id(), "second-player-on-this-pc");
  EXPECT_EQ(source.source(), "override");
}

TEST(DeviceIdProblemTest, OnlyEightTo128PrintableAsciiCharactersAreAccepted) {
  struct Case {
    std::string id;
    bool accepted;
  };
  // The lengths sit on both sides of each limit: 8 and 128 pass, 7 and 129 fail. The tab and the
  // two-byte UTF-8 letter are in strings of allowed length, so the character alone gets them
  // refused.
  const std::vector<Case> cases = {
      {"12345678", true},
      {std::string(128, 'x'), true},
      {"1234567", false},
      {std::string(129, 'x'), false},
      {"tab\there-ok?", false},
      {"caf\xc3\xa9-device", false},
      {"", false},
      {"with space ok", true},
  };
  // device_id_problem returns the reason for a refusal, so an empty string means the identifier is
  // accepted.
  for (const auto& c : cases) EXPECT_EQ(platform::device_id_problem(c.id).empty(), c.accepted) << c.id;
}

}  // namespace
