// Throwaway profiles: a fresh folder in the first place that takes one (the memory folder first,
// when the system has it), a fresh device identifier each, and nothing left behind at exit.
#include "app/game/throwaway_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// Each case hands create a list of parent folders and checks which one the new profile's folder
// lands in, or that no profile comes back when none is usable. The profile lives in an inner
// block, so its destructor has run by the time the folder is checked for removal. A file in a
// nested folder makes that removal recursive, since a plain remove fails on a folder that isn't
// empty.
TEST(ThrowawayProfile, TakesTheFirstFolderThatCanHoldItAndLeavesNothingBehind) {
  ducktrail::test_support::TemporaryFolder root;
  const fs::path missing = root.path() / "missing";
  const fs::path first = root.path() / "first";
  const fs::path second = root.path() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  struct Case {
    const char* name;
    std::vector<fs::path> parents;
    fs::path expected;  // empty: none can
  };
  const std::vector<Case> cases = {
      {"the first", {first, second}, first},
      {"past one that is missing", {missing, second}, second},
      {"past an empty one", {fs::path{}, first}, first},
      {"none can", {missing}, fs::path{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the block so the path outlives the profile.
    fs::path made;
    {
      auto profile = app::ThrowawayProfile::create(c.parents);
      ASSERT_EQ(profile.has_value(), !c.expected.empty());
      // With no profile there is no folder whose removal could be checked.
      if (!profile) continue;
      made = profile->data_dir();
      EXPECT_EQ(made.parent_path(), c.expected);
      EXPECT_TRUE(fs::is_directory(made));
      fs::create_directories(made / "nested");
      std::ofstream(made / "nested" / "backend.db") << "played";
    }
    EXPECT_FALSE(fs::exists(made)) << "removed with its files";
  }
}

TEST(ThrowawayProfile, IsInMemoryWhereTheSystemHasAMemoryFolder) {
  auto profile = app::ThrowawayProfile::create();
  ASSERT_TRUE(profile);
  // Making an entry in a folder takes both write and search permission, hence the two flags.
  const fs::path expected =
      ::access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  EXPECT_EQ(profile->data_dir().parent_path(), expected);
}

TEST(ThrowawayProfile, EachHasAFolderAndADeviceOfItsOwn) {
  std::set<fs::path> folders;
  std::set<std::string> devices;
  // Keeps all five alive together; otherwise each would be destroyed at the end of its turn, and
  // its folder name could be free for the next.
  std::vector<app::ThrowawayProfile> profiles;
  for (int i = 0; i < 5; ++i) {
    auto profile = app::ThrowawayProfile::create();
    ASSERT_TRUE(profile);
    folders.insert(profile->data_dir());
    devices.insert(profile->device_id());
    EXPECT_EQ(profile->device_id().rfind("throwaway-", 0), 0u) << profile->device_id();
    profiles.push_back(std::move(*profile));
  }
  // A set drops duplicates, so two profiles sharing a folder would leave 4 here.
  EXPECT_EQ(folders.size(), 5u);
  EXPECT_EQ(devices.size(), 5u);
}

}  // namespace
