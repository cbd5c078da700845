// The course's difficulty as players meet it, on the game's own scene over seeded runs of a
// returning player at a chosen number of levels cleared:
//   - a duck that is never steered ends most runs on a lasting trap from the third level on
//     (the middle of the river is blocked somewhere along the course), and so does one that is
//     steered into any other lane and left there;
//   - yet every seeded course, at every level, has a way through for a duck steered at a
//     thumb's pace (no lasting traps close the river between them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/mat4x4.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "course_passage.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "real_scene_run.h"

namespace game {

namespace {

using game_test::Box2;
using game_test::RealSceneRun;

// A thumb drags this fast across the screen when it swerves (pixels per second).
constexpr float kThumbSpeed = 1000.0f;

// The world x and z extent of an object's first collider (a box).
Box2 footprint(const engine::GameObject& object) {
  const auto* box = dynamic_cast<const engine::BoxCollider*>(engine::first_collider(object));
  const glm::vec3 half = box ? box->size * 0.5f : glm::vec3(0.0f);
  const glm::vec3 centre = box ? box->center : glm::vec3(0.0f);
  const glm::mat4 world = object.transform().world_matrix();
  Box2 extent{1e9f, -1e9f, 1e9f, -1e9f};
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
    const glm::vec4 p = world * glm::vec4(centre + sign * half, 1.0f);
    extent.min_x = std::min(extent.min_x, p.x);
    extent.max_x = std::max(extent.max_x, p.x);
    extent.min_z = std::min(extent.min_z, p.z);
    extent.max_z = std::max(extent.max_z, p.z);
  }
  return extent;
}

// The footprints of the lasting traps the started run's course laid out.
std::vector<Box2> lasting_trap_footprints(RealSceneRun& run) {
  std::vector<Box2> traps;
  for (const engine::ObjectRef& trap : run.course_objects_with<lastedtrapsattached>())
    traps.push_back(footprint(*trap));
  return traps;
}

// How the scene's mother duck swims and how the scene's steering turns her.
game_test::Swimmer swimmer_of(RealSceneRun& run) {
  game_test::Swimmer duck;
  engine::GameObject& mother = *run.mother_duck();
  duck.speed = mother.get_component<player>()->speed;
  duck.drag = mother.get_component<engine::Rigidbody>()->drag;
  duck.step = run.scene.clock().fixed_delta_time();
  const auto* box = dynamic_cast<const engine::BoxCollider*>(engine::first_collider(mother));
  duck.half_width = 0.5f * box->size.x;
  duck.half_length = 0.5f * box->size.z;
  // The banks: the inner faces of the two walls that keep her in the river.
  const Box2 left = footprint(*run.scene.find("BankWallLeft"));
  const Box2 right = footprint(*run.scene.find("BankWallRight"));
  duck.centre_limit = std::min(-left.max_x, right.min_x) - duck.half_width;
  const float width = run.hub()->touchmanager->get_component<touchmanager>()->touchcontrolfield_width;
  duck.turn_rate = 75.0f * kThumbSpeed / width;
  return duck;
}

// The search itself, on walls across the river with gaps: it finds the gaps a duck can reach and
// no others, so a course it passes is one a steered duck passes.
TEST(CourseDifficulty, TheWaySearchFindsTheGapsADuckCanReachAndNoOthers) {
  // A wall across the river at z from `z` to z + 0.5, with a gap of `width` centred on `gap_x`.
  auto wall = [](float z, float gap_x, float width) {
    std::vector<Box2> parts;
    if (width <= 0.0f) return std::vector<Box2>{{-6.0f, 6.0f, z, z + 0.5f}};
    parts.push_back({-6.0f, gap_x - 0.5f * width, z, z + 0.5f});
    parts.push_back({gap_x + 0.5f * width, 6.0f, z, z + 0.5f});
    return parts;
  };
  auto join = [](std::vector<Box2> a, const std::vector<Box2>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<Box2> traps;
    bool passable;
  };
  const Case cases[] = {
      {"a wall with no gap", wall(5.0f, 0.0f, 0.0f), false},
      {"a gap straight ahead", wall(5.0f, 0.0f, 1.2f), true},
      {"a gap by the bank, far ahead", wall(20.0f, 3.6f, 1.2f), true},
      {"a gap by the bank, right in front of her", wall(-9.0f, 3.6f, 1.2f), false},
      {"a gap narrower than the duck", wall(5.0f, 0.0f, 0.6f), false},
      {"gaps at both banks one unit apart", join(wall(5.0f, -3.6f, 1.2f), wall(6.0f, 3.6f, 1.2f)), false},
      {"gaps at both banks twelve units apart", join(wall(5.0f, -3.6f, 1.2f), wall(17.0f, 3.6f, 1.2f)), true},
  };
  const glm::vec3 start{0.0f, 0.616f, -10.54f}, cruising{0.0f, 0.0f, 2.9f};
  for (const Case& c : cases)
    EXPECT_EQ(game_test::has_way_through(c.traps, start, cruising, game_test::Swimmer{}), c.passable)
        << c.what;
}

// A duck that is never steered swims the middle lane to the end (the real physics of the game);
// one steered to another lane and left there swims straight on down it, so whether some lasting
// trap stands in that lane is read off the course's trap footprints.
TEST(CourseDifficulty, NoSteeringEndsMostRunsFromTheThirdLevelOnInEveryLane) {
  constexpr int kSeeds = 8;
  constexpr float kLanes[] = {-3.6f, -2.7f, -1.8f, -0.9f, 0.0f, 0.9f, 1.8f, 2.7f, 3.6f};
  constexpr int kLaneCount = sizeof(kLanes) / sizeof(kLanes[0]);
  for (int32_t levels = 3; levels <= 12; ++levels) {
    int lost = 0;
    int blocked[kLaneCount] = {};
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      RealSceneRun run(seed, levels);
      ASSERT_NE(run.hub(), nullptr);
      run.press_start();
      const float half_width = swimmer_of(run).half_width;
      bool in_the_way[kLaneCount] = {};
      for (const engine::ObjectRef& trap : run.course_objects_with<lastedtrapsattached>()) {
        const Box2 box = footprint(*trap);
        for (int lane = 0; lane < kLaneCount; ++lane)
          if (box.min_x < kLanes[lane] + half_width && box.max_x > kLanes[lane] - half_width)
            in_the_way[lane] = true;
      }
      for (int lane = 0; lane < kLaneCount; ++lane) blocked[lane] += in_the_way[lane] ? 1 : 0;
      const RealSceneRun::Outcome outcome = run.swim();
      ASSERT_NE(outcome, RealSceneRun::Outcome::still_swimming) << "levels " << levels << " seed " << seed;
      if (outcome == RealSceneRun::Outcome::game_over) ++lost;
    }
    std::cout << "levels cleared " << levels << ", never steered: " << lost << " of " << kSeeds
              << " runs end on a lasting trap; straight down the lane at x =";
    for (int lane = 0; lane < kLaneCount; ++lane) std::cout << " " << kLanes[lane] << ": " << blocked[lane];
    std::cout << " of " << kSeeds << " meet one\n";
    EXPECT_GE(lost, 5) << "levels cleared " << levels;
    for (int lane = 0; lane < kLaneCount; ++lane)
      EXPECT_GE(blocked[lane], 5) << "levels cleared " << levels << ", the lane at x = " << kLanes[lane];
  }
}

TEST(CourseDifficulty, EveryCourseHasAWayThroughAtAThumbsPace) {
  constexpr int kSeeds = 8;
  for (int32_t levels : {0, 1, 3, 5, 6, 12, 20, 30, 45}) {
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      RealSceneRun run(seed, levels);
      ASSERT_NE(run.hub(), nullptr);
      run.press_start();
      std::vector<Box2> traps = lasting_trap_footprints(run);
      ASSERT_FALSE(traps.empty()) << "levels " << levels << " seed " << seed;
      const game_test::Swimmer duck = swimmer_of(run);
      const glm::vec3 start = run.mother_duck()->transform().position();
      const glm::vec3 velocity = run.mother_duck()->get_component<engine::Rigidbody>()->velocity();
      EXPECT_TRUE(game_test::has_way_through(traps, start, velocity, duck))
          << "levels cleared " << levels << ", seed " << seed << ": " << traps.size() << " lasting traps";
    }
  }
}

// Every run starts clear: the never-steered duck, swimming the real physics from a standing start,
// reaches no lasting trap's near edge (in any lane) within its first seconds. And the tutorial's
// course (no level cleared) is gentler than the next one: fewer lasting traps, standing wider apart
// along the river.
TEST(CourseDifficulty, EveryRunStartsClearAndTheTutorialCourseIsGentler) {
  constexpr int kSeeds = 8;
  constexpr float kClearSeconds = 3.5f;
  constexpr float kTutorialTrapSpacing = 6.0f;  // least free water between two of its lasting traps
  int lasting_total[2] = {};
  for (int32_t levels : {0, 1, 3, 12, 30}) {
    float earliest = 1e9f;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      RealSceneRun run(seed, levels);
      ASSERT_NE(run.hub(), nullptr);
      run.press_start();
      std::vector<Box2> traps = lasting_trap_footprints(run);
      ASSERT_FALSE(traps.empty()) << "levels " << levels << " seed " << seed;
      float nearest = 1e9f;
      for (const Box2& box : traps) nearest = std::min(nearest, box.min_z);
      const float half_length = swimmer_of(run).half_length;
      const float step = run.scene.clock().fixed_delta_time();
      int frames = 0;
      while (run.mother_duck()->transform().position().z + half_length < nearest && frames < 45 * 30) {
        run.scene.run_headless_frames(1);
        ++frames;
      }
      earliest = std::min(earliest, frames * step);
      if (levels <= 1) lasting_total[levels] += static_cast<int>(traps.size());
      if (levels == 0) {
        std::sort(traps.begin(), traps.end(), [](const Box2& a, const Box2& b) { return a.min_z < b.min_z; });
        for (size_t i = 1; i < traps.size(); ++i)
          EXPECT_GE(traps[i].min_z - traps[i - 1].max_z, kTutorialTrapSpacing)
              << "tutorial, seed " << seed << ": lasting traps " << i - 1 << " and " << i;
      }
    }
    std::cout << "levels cleared " << levels << ": the first lasting trap is reached after " << earliest
              << " s at the earliest\n";
    EXPECT_GE(earliest, kClearSeconds) << "levels cleared " << levels;
  }
  std::cout << "lasting traps over " << kSeeds << " seeds: tutorial " << lasting_total[0]
            << ", one level cleared " << lasting_total[1] << "\n";
  EXPECT_LT(lasting_total[0] * 4, lasting_total[1] * 3)
      << "the tutorial keeps at most three quarters as many";
}

}  // namespace

}  // namespace game
