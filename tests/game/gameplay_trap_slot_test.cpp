// Trap slots: the content kind and the marker drawn per slot, where each kind's copies stand,
// which references they get, the inactive gap of a trap row, and that everything is recorded.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/trapattached.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;
using game_test::kMarkerX;

namespace {

// The slot pointer refers to a component in the scene, so a SlotContent must not outlive the
// CourseScene it came from.
struct SlotContent {
  const trapattached* slot;
  std::vector<engine::ObjectRef> objects;  // what the slot recorded, in order
};

// Splits the recorded content of a course (slots only, no segments) by slot, in slot order.
std::vector<SlotContent> content_by_slot(const CourseScene& f, size_t slots) {
  // The slots come first in allprefabs, followed by their content. If slot 0 of 60 holds a
  // duckling and slot 1 a trap row, slot 0 owns entry 60 and slot 1 entries 61 to 65. This works
  // only when both environment densities were set to 0 before the layout and every slot placed its
  // full content.
  const auto& all = f.course().allprefabs;
  std::vector<SlotContent> result;
  size_t next = slots;
  for (size_t s = 0; s < slots; ++s) {
    const auto* slot = all[s]->get_component<trapattached>();
    const size_t count = slot->content_kind() == 2 ? 5 : 1;
    SlotContent content{slot, {}};
    // Stops at the end of the list if too few objects were recorded; the slot then comes out short
    // and the size checks in check_river_slot catch it.
    for (size_t i = 0; i < count && next < all.size(); ++i) content.objects.push_back(all[next++]);
    result.push_back(std::move(content));
  }
  EXPECT_EQ(next, all.size()) << "every recorded object belongs to one slot";
  return result;
}

glm::vec3 marker(const trapattached& slot, int index) {
  return slot.positions[index]->transform().position();
}

float heading(const engine::GameObject& object) {
  return engine::heading_degrees(object.transform().rotation());
}

// Copies are matched by name, since each is an object distinct from its template; this tells
// templates apart only while their names differ.
bool is_one_of(const engine::GameObject& copy, const std::vector<engine::ObjectRef>& templates) {
  for (const engine::ObjectRef& t : templates)
    if (t->name() == copy.name()) return true;
  return false;
}

// Checks one slot's copies against the placement rules of the river course.
void check_river_slot(const CourseScene& f, const SlotContent& c) {
  const trapattached& slot = *c.slot;
  // k is drawn for every kind but means something different in each: the marker to stand on for
  // kinds 0 and 1, the gap for 2, the side for 3.
  const int k = slot.position_index();
  SCOPED_TRACE("kind " + std::to_string(slot.content_kind()) + " k " + std::to_string(k));
  // A failed ASSERT leaves only this helper; the calling test goes on to its next slot.
  ASSERT_GE(k, 0);
  ASSERT_LE(k, 4);
  EXPECT_TRUE(slot.gamemanager == f.hub) << "the slot takes the hub from its spawner";
  for (const engine::ObjectRef& o : c.objects) EXPECT_TRUE(o->transform().parent() == nullptr);
  switch (slot.content_kind()) {
    case 0: {
      ASSERT_EQ(c.objects.size(), 1u);
      const engine::GameObject& duckling = *c.objects[0];
      EXPECT_EQ(duckling.name(), "duckling");
      EXPECT_EQ(duckling.transform().position(), marker(slot, k));
      EXPECT_TRUE(duckling.get_component<littleduckattached>()->player == f.mother);
      break;
    }
    case 1: {
      ASSERT_EQ(c.objects.size(), 1u);
      const engine::GameObject& trap = *c.objects[0];
      EXPECT_TRUE(is_one_of(trap, f.small_traps)) << trap.name();
      EXPECT_EQ(trap.transform().position(), marker(slot, k));
      // Heading 0 is expected even from a slot that has itself been turned, as in
      // MarkersAreReadWhereTheSlotStandsWhenItStarts.
      EXPECT_NEAR(heading(trap), 0.0f, 1e-4f);
      EXPECT_TRUE(trap.active_self());
      EXPECT_TRUE(trap.get_component<smalltrapattached>()->player == f.mother);
      break;
    }
    case 2: {
      ASSERT_EQ(c.objects.size(), 5u);
      for (int i = 0; i < 5; ++i) {
        const engine::GameObject& trap = *c.objects[i];
        EXPECT_EQ(trap.name(), c.objects[0]->name()) << "one template for the whole row";
        EXPECT_TRUE(is_one_of(trap, f.small_traps)) << trap.name();
        EXPECT_EQ(trap.transform().position(), marker(slot, i));
        // All five copies exist and are recorded; with k 2, copies 0, 1, 3 and 4 are active and
        // copy 2 is the inactive gap.
        EXPECT_EQ(trap.active_self(), i != k) << "copy " << i << " (the gap is copy k)";
        EXPECT_TRUE(trap.get_component<smalltrapattached>()->player == f.mother);
      }
      break;
    }
    case 3: {
      ASSERT_EQ(c.objects.size(), 1u);
      const engine::GameObject& trap = *c.objects[0];
      EXPECT_TRUE(is_one_of(trap, f.lasting_traps)) << trap.name();
      // k 0 to 2 picks one side, 3 and 4 the other, so the split is three to two. With k 1 the
      // trap stands at marker 0 moved +1 in x and heads -90; with k 4 it stands at marker 2, not
      // 4, moved -1 and heads 90. The shift is along world x, whatever way the slot is turned.
      const bool first_side = k <= 2;
      const glm::vec3 expected =
          first_side ? marker(slot, 0) + glm::vec3(1, 0, 0) : marker(slot, 2) + glm::vec3(-1, 0, 0);
      EXPECT_NEAR(glm::distance(trap.transform().position(), expected), 0.0f, 1e-5f);
      EXPECT_NEAR(heading(trap), first_side ? -90.0f : 90.0f, 1e-3f);
      const auto* lasting = trap.get_component<lastedtrapsattached>();
      EXPECT_TRUE(lasting->player == f.mother);
      EXPECT_TRUE(lasting->gamemanager == f.hub);
      break;
    }
    default:
      ADD_FAILURE() << "content kind out of range";
  }
}

TEST(TrapSlots, ManySeededSlotsFollowThePlacementRules) {
  std::array<int, 4> kinds{};
  std::array<int, 5> gaps{};
  std::map<std::pair<int, int>, int> seen;  // (kind, k)
  std::map<std::string, int> templates;
  int slots_total = 0;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    CourseScene f(seed);
    f.course().environment_dense_river = 0;
    f.course().environment_dense_banks = 0;
    f.lay_out(60);
    for (const SlotContent& c : content_by_slot(f, 60)) {
      check_river_slot(f, c);
      ++slots_total;
      ++kinds[c.slot->content_kind()];
      ++seen[{c.slot->content_kind(), c.slot->position_index()}];
      if (c.slot->content_kind() == 2) ++gaps[c.slot->position_index()];
      if (c.slot->content_kind() != 0) ++templates[c.objects[0]->name()];
    }
  }
  ASSERT_EQ(slots_total, 3600);
  // A kind may come up 792 to 1008 times out of 3600. Gaps are measured against the rows alone:
  // with about 900 rows, each marker may be the gap about 144 to 216 times.
  for (int kind = 0; kind < 4; ++kind) EXPECT_NEAR(kinds[kind] / 3600.0, 0.25, 0.03) << "kind " << kind;
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(gaps[k] / double(kinds[2]), 0.2, 0.04) << "gap at marker " << k;
  // The cases named by the rules all came up: a row with its gap at marker 0, lasting traps from
  // both sides, and every template of each list.
  EXPECT_GT(seen[std::pair(2, 0)], 0);
  EXPECT_GT(seen[std::pair(3, 0)], 0);
  EXPECT_GT(seen[std::pair(3, 4)], 0);
  for (const char* name : {"small0", "small1", "lasting0", "lasting1"}) EXPECT_GT(templates[name], 0) << name;
}

TEST(TrapSlots, MarkersAreReadWhereTheSlotStandsWhenItStarts) {
  CourseScene f(11);
  f.course().environment_dense_river = 0;
  f.course().environment_dense_banks = 0;
  // SpawnLevel is called directly because lay_out also lets the slots start. At this point
  // allprefabs holds the six slots and no content.
  f.course().SpawnLevel("river", 6);
  // Move and turn the slots after creation, before they start: content follows the markers.
  for (const engine::ObjectRef& slot : f.course().allprefabs) {
    slot->transform().set_position(slot->transform().position() + glm::vec3(3.0f, 1.0f, 0.0f));
    slot->transform().set_rotation(engine::quat_from_euler({0.0f, 30.0f, 0.0f}));
  }
  f.scene.run_headless_frames(1);
  for (const SlotContent& c : content_by_slot(f, 6)) check_river_slot(f, c);
}

TEST(TrapSlots, StreetCourseUsesTheStreetListsAtMarkerK) {
  CourseScene f(5);
  f.course().environment_dense_river = 0;
  f.course().environment_dense_banks = 0;
  // Must be set before the slots start, which is when they choose between the river and street
  // lists.
  f.manager().currentlevel = 1;
  f.lay_out(60);
  for (const SlotContent& c : content_by_slot(f, 60)) {
    const int kind = c.slot->content_kind();
    const int k = c.slot->position_index();
    if (kind == 0) continue;  // ducklings are the same on both courses
    const auto& list = kind == 3 ? f.lasting_traps_street : f.small_traps_street;
    for (const engine::ObjectRef& o : c.objects) EXPECT_TRUE(is_one_of(*o, list)) << o->name();
    // Lasting traps have no sides on the street: like single small traps they stand right on
    // marker k with heading 0.
    if (kind == 1 || kind == 3) {
      EXPECT_EQ(c.objects[0]->transform().position(), marker(*c.slot, k));
      EXPECT_NEAR(heading(*c.objects[0]), 0.0f, 1e-4f);
    }
  }
}

TEST(TrapSlots, EmptyTemplateListOrMissingMarkersPlaceNothingAndDoNotCrash) {
  struct Case {
    const char* name;
    bool empty_small;
    bool empty_lasting;
    int markers;
  };
  for (const Case& c : {Case{"no small traps", true, false, 5}, Case{"no lasting traps", false, true, 5},
                        Case{"four markers", false, false, 4}}) {
    SCOPED_TRACE(c.name);
    CourseScene f(9);
    f.course().environment_dense_river = 0;
    f.course().environment_dense_banks = 0;
    // The template is edited before the layout, so each slot copied from it carries the shortened
    // lists.
    auto* slot = f.slot_template->get_component<trapattached>();
    if (c.empty_small) slot->smalltraps_river.clear();
    if (c.empty_lasting) slot->lastedtraps_river.clear();
    slot->positions.resize(c.markers);
    f.lay_out(60);
    int placed = 0;
    for (size_t s = 0; s < 60; ++s) {
      const auto* started = f.course().allprefabs[s]->get_component<trapattached>();
      const int kind = started->content_kind();
      ASSERT_GE(kind, 0) << "both draws happen for every slot";
      // With four markers nothing is placed at all, not even when k names one that is there. An
      // empty list stops just the kinds that draw from it: without small traps, kinds 1 and 2
      // place nothing while ducklings and lasting traps still appear.
      const bool can_place =
          c.markers == 5 && !(c.empty_small && (kind == 1 || kind == 2)) && !(c.empty_lasting && kind == 3);
      if (can_place) placed += kind == 2 ? 5 : 1;
    }
    EXPECT_EQ(f.course().allprefabs.size(), 60u + static_cast<size_t>(placed));
  }
}

TEST(TrapSlots, DucklingFacesTheMotherDuckFromItsFirstStep) {
  CourseScene f(2);
  f.course().environment_dense_river = 0;
  f.course().environment_dense_banks = 0;
  f.mother->transform().set_position({3.0f, 0.616f, -10.54f});
  f.lay_out(60);                   // the slots start and place their content
  f.scene.run_headless_frames(1);  // the content's first frame and physics step
  int ducklings = 0;
  for (const engine::ObjectRef& o : f.course().allprefabs) {
    if (o->name() != "duckling") continue;
    ++ducklings;
    const glm::vec3 to_mother = glm::normalize(f.mother->transform().position() - o->transform().position());
    // Both vectors have length 1, so a dot product within 0.001 of 1 means she is faced to within
    // about 2.6 degrees.
    EXPECT_NEAR(glm::dot(o->transform().forward(), to_mother), 1.0f, 1e-3f);
  }
  EXPECT_GT(ducklings, 0);
}

}  // namespace

}  // namespace game
