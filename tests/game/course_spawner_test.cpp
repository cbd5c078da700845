// Course layout: where the spawner puts the rows of trap slots and segments, what it records in
// allprefabs and in which order, and that the level name changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "course/environment_prefab_river.h"
#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "gameplay/trapattached.h"
#include "hub_fixture.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;

namespace {

// Keeps the order of the list, so a caller can check creation order through z. Every reference
// must still point to a living object, since each is dereferenced unchecked.
std::vector<float> z_of(const std::vector<engine::ObjectRef>& objects) {
  std::vector<float> z;
  for (const engine::ObjectRef& o : objects) z.push_back(o->transform().position().z);
  return z;
}

TEST(CourseSpawner, TrapSlotRowUsesTheIntegerSpacing) {
  struct Case {
    // Signed, so that the table can also ask for a negative count, which must give no slots.
    int32_t count;
    size_t slots;
    float spacing;  // expected distance between neighbours
    float last_z;
  };
  // The spacing is 70 / count in whole numbers, and slot k stands at 1 + spacing * k. For 31 slots
  // 70 / 31 is 2, so the last stands at 1 + 2 * 30 = 61; 36 slots drop to spacing 1 and end at 36;
  // from 71 on the spacing is 0 and all slots share z = 1. With one slot or none the spacing
  // column has no effect, as k never passes 0.
  const Case cases[] = {
      {30, 30, 2.0f, 59.0f}, {31, 31, 2.0f, 61.0f}, {35, 35, 2.0f, 69.0f}, {36, 36, 1.0f, 36.0f},
      {60, 60, 1.0f, 60.0f}, {70, 70, 1.0f, 70.0f}, {71, 71, 0.0f, 1.0f},  {1, 1, 0.0f, 1.0f},
      {0, 0, 0.0f, 0.0f},    {-4, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("trap slots " + std::to_string(c.count));
    CourseScene f;
    // With both segment rows empty, allprefabs holds slots alone and index k is slot k.
    f.course().environment_dense_river = 0;
    f.course().environment_dense_banks = 0;
    f.course().SpawnLevel("river", c.count);
    const auto& slots = f.course().allprefabs;
    ASSERT_EQ(slots.size(), c.slots);
    for (size_t k = 0; k < slots.size(); ++k) {
      const engine::Transform& t = slots[k]->transform();
      EXPECT_FLOAT_EQ(t.position().x, 0.0f);
      EXPECT_FLOAT_EQ(t.position().y, 0.5f);
      EXPECT_FLOAT_EQ(t.position().z, 1.0f + c.spacing * static_cast<float>(k));
      // Two unit quaternions have a dot product of 1 only when they are equal, so this means the
      // slot is not turned at all.
      EXPECT_NEAR(glm::dot(t.rotation(), engine::quat_identity()), 1.0f, 1e-6f);
      // The spawner sets the slot's back reference before the slot can start.
      auto* slot = slots[k]->get_component<trapattached>();
      ASSERT_NE(slot, nullptr);
      // No frame has run since SpawnLevel, so the slots exist but have not started or placed
      // anything.
      EXPECT_FALSE(slot->started());
      EXPECT_TRUE(slot->spawner == f.spawner_object);
    }
    if (!slots.empty()) {
      EXPECT_FLOAT_EQ(slots.back()->transform().position().z, c.last_z);
    }
  }
}

TEST(CourseSpawner, SegmentRowsAreSpreadTheSameWayAndMayBeEmpty) {
  struct Case {
    int32_t river;
    int32_t banks;
  };
  // 4 river segments step by 70 / 4 = 17 and stand at 1, 18, 35 and 52; 80 step by 0 and all stand
  // at 1.
  for (const Case& c : {Case{0, 0}, Case{4, 3}, Case{10, 0}, Case{0, 7}, Case{80, 2}}) {
    SCOPED_TRACE(std::to_string(c.river) + " river, " + std::to_string(c.banks) + " bank segments");
    CourseScene f;
    f.course().environment_dense_river = c.river;
    f.course().environment_dense_banks = c.banks;
    f.course().SpawnLevel("river", 0);  // no trap slots; the segments are still laid out
    const auto& all = f.course().allprefabs;
    ASSERT_EQ(all.size(), static_cast<size_t>(c.river + c.banks));
    // An empty row skips the loop, which also keeps 70 / c.river from dividing by zero; the bank
    // loop relies on the same.
    for (int32_t k = 0; k < c.river; ++k) {
      EXPECT_EQ(all[k]->name(), "river");
      EXPECT_FLOAT_EQ(all[k]->transform().position().z, static_cast<float>((70 / c.river) * k + 1));
      EXPECT_TRUE(all[k]->get_component<environment_prefab_river>()->spawner == f.spawner_object);
    }
    // Banks are recorded after the river segments, hence the offset c.river, but their z starts
    // again at 1.
    for (int32_t k = 0; k < c.banks; ++k) {
      EXPECT_EQ(all[c.river + k]->name(), "bank");
      EXPECT_FLOAT_EQ(all[c.river + k]->transform().position().z, static_cast<float>((70 / c.banks) * k + 1));
    }
  }
}

// Slots first in order of z, then the river segments, then the banks; what slots and segments
// place when they start follows, slot content before scenery (slots start first).
TEST(CourseSpawner, AllprefabsKeepsCreationOrder) {
  CourseScene f;
  // The river and bank counts are not set here, so they must match what CourseScene sets up by
  // default.
  const int32_t slots = 12, river = 4, banks = 3;
  f.course().SpawnLevel("river", slots);
  std::vector<std::string> names;
  for (const engine::ObjectRef& o : f.course().allprefabs) names.push_back(o->name());
  std::vector<std::string> expected(slots, "trapslot");
  expected.insert(expected.end(), river, "river");
  expected.insert(expected.end(), banks, "bank");
  EXPECT_EQ(names, expected);
  // Only the slots are checked for order: the river row starts again at z = 1, so the list as a
  // whole is not sorted.
  const auto z = z_of(f.course().allprefabs);
  EXPECT_TRUE(std::is_sorted(z.begin(), z.begin() + slots));

  // The names above were read before any frame; this frame lets slots and segments start and
  // append what they place.
  f.scene.run_headless_frames(1);
  const auto& all = f.course().allprefabs;
  size_t content = 0;
  // A slot of content kind 2 adds five entries to the list, any other kind one.
  for (const engine::ObjectRef& slot : std::vector(all.begin(), all.begin() + slots))
    content += slot->get_component<trapattached>()->content_kind() == 2 ? 5 : 1;
  // The last term is one scenery piece for each river segment; banks add none. A wrong total stops
  // the test before the loops below index by it.
  ASSERT_EQ(all.size(), static_cast<size_t>(slots + river + banks) + content + river);
  const size_t placed = slots + river + banks;
  for (size_t i = placed; i < placed + content; ++i)
    EXPECT_EQ(all[i]->name().rfind("scenery", 0), std::string::npos) << "slot content comes before scenery";
  for (size_t i = placed + content; i < all.size(); ++i) EXPECT_EQ(all[i]->name().rfind("scenery", 0), 0u);
}

TEST(CourseSpawner, LevelNameDoesNotChangeTheCourse) {
  // Each call builds its own scene with the same argument 7, so the level name is the only input
  // that differs between two layouts.
  auto layout = [](const std::string& level) {
    CourseScene f(7);
    f.lay_out(33, level);
    std::vector<std::string> described;
    for (const engine::ObjectRef& o : f.course().allprefabs) {
      const glm::vec3 p = o->transform().position();
      // The sign after the name records whether the object itself is active, so a difference in
      // that shows up as well as one in name, order or position.
      described.push_back(o->name() + (o->active_self() ? "+" : "-") + std::to_string(p.x) + "," +
                          std::to_string(p.y) + "," + std::to_string(p.z));
    }
    return described;
  };
  EXPECT_EQ(layout("street"), layout("river"));
  EXPECT_EQ(layout(""), layout("river"));
}

TEST(CourseSpawner, SecondLayoutWithoutCleanUpAddsASecondCourse) {
  CourseScene f;
  f.course().SpawnLevel("river", 30);
  const size_t first = f.course().allprefabs.size();
  f.course().SpawnLevel("river", 30);
  // No frame runs between the two calls, so both halves hold only the rows themselves, and entry
  // first + i is the counterpart of entry i.
  ASSERT_EQ(f.course().allprefabs.size(), 2 * first);
  for (size_t i = 0; i < first; ++i) {
    // The two entries must be different objects although they stand at the same place.
    EXPECT_FALSE(f.course().allprefabs[i] == f.course().allprefabs[first + i]);
    EXPECT_EQ(f.course().allprefabs[i]->transform().position(),
              f.course().allprefabs[first + i]->transform().position());
  }
}

TEST(CourseSpawner, TemplateWithoutItsComponentIsRecordedAndLaidOutWithoutCrashing) {
  CourseScene f;
  f.course().trapposprefab = f.scene.create_template("bare slot");
  f.course().riverenvironmentprefab = f.scene.create_template("bare river");
  f.lay_out(5);
  // 5 slots, 4 river segments and 3 banks make 12; the exact count also shows that the bare copies
  // added no content of their own.
  EXPECT_EQ(f.course().allprefabs.size(), 5u + 4u + 3u)
      << "copies are still recorded, so a restart removes them";
}

}  // namespace

namespace {

// On the hub's scene: the restart removes the whole old course, what the slots and segments
// placed included, and the new course is recorded in its place.
class CourseRestart : public HubFixture {};

TEST_F(CourseRestart, RestartLeavesNothingOfTheOldCourse) {
  start_game();
  run_frames(2);  // the first course's slots and segments have placed their content
  // Copied by value, because the restart refills the live list and the old references are needed
  // afterwards.
  const std::vector<engine::ObjectRef> old_course = course().allprefabs;
  // More than the 36 slots and segments means that content was placed too, so the check after the
  // restart covers it.
  ASSERT_GT(old_course.size(), 30u + 3u + 3u) << "slots, segments and what they placed";
  press_start();
  run_frames(2);
  // A reference tests false once its object is destroyed.
  for (const engine::ObjectRef& o : old_course) EXPECT_FALSE(o) << "left over from the old course";
  for (const engine::ObjectRef& o : course().allprefabs) EXPECT_TRUE(o);
  EXPECT_GT(course().allprefabs.size(), 30u + 3u + 3u);
}

}  // namespace

}  // namespace game
