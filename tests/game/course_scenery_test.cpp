// Scenery along the course: each river segment places one random piece 2.3 below one of its first
// five markers and records it; bank segments place nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/game_object.h"
#include "support/game/course_scene.h"

namespace game {

using game_test::CourseScene;
using game_test::kMarkerX;

namespace {

struct Placement {
  std::map<std::string, int> pieces;  // scenery template name -> times chosen
  std::map<int, int> markers;         // marker index -> times used
  size_t placed = 0;
  size_t segments = 0;
};

// Lays out `segments` river segments (no slots, no banks) and tells which piece went where.
Placement place_scenery(CourseScene& f, int segments) {
  f.course().environment_dense_river = segments;
  f.course().environment_dense_banks = 0;
  f.lay_out(0);
  Placement result;
  result.segments = static_cast<size_t>(segments);
  const auto& all = f.course().allprefabs;
  for (size_t i = static_cast<size_t>(segments); i < all.size(); ++i) {
    const engine::GameObject& piece = *all[i];
    const glm::vec3 p = piece.transform().position();
    // Segments of one course all stand at x = 0, y = 0.5; markers differ only in x.
    EXPECT_FLOAT_EQ(p.y, 0.5f - 2.3f) << piece.name();
    int marker = -1;
    for (int m = 0; m < 10; ++m)
      if (std::abs(p.x - (m < 5 ? kMarkerX[m] : 2.0f * m - 4.0f)) < 1e-4f) marker = m;
    EXPECT_GE(marker, 0) << "piece at x " << p.x << " stands at no marker";
    EXPECT_TRUE(piece.transform().parent() == nullptr) << "pieces are free objects";
    ++result.pieces[piece.name()];
    ++result.markers[marker];
    ++result.placed;
  }
  return result;
}

TEST(CourseScenery, FiveMarkersGiveOnePieceEachFromTheFirstFiveTemplates) {
  CourseScene f(3);
  f.set_river_template(5, 7);
  const Placement p = place_scenery(f, 300);
  EXPECT_EQ(p.placed, p.segments);
  EXPECT_EQ(p.markers.size(), 5u) << "every one of the five markers is used";
  EXPECT_EQ(p.pieces.size(), 5u);
  EXPECT_EQ(p.pieces.count("scenery5"), 0u);
  EXPECT_EQ(p.pieces.count("scenery6"), 0u);
}

TEST(CourseScenery, MoreMarkersWidenThePieceChoiceButNotTheMarkerChoice) {
  CourseScene f(4);
  f.set_river_template(7, 7);
  const Placement p = place_scenery(f, 400);
  EXPECT_EQ(p.placed, p.segments);
  std::set<int> used;
  for (const auto& [marker, times] : p.markers) used.insert(marker);
  EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_GT(p.pieces.count("scenery5"), 0u);
  EXPECT_GT(p.pieces.count("scenery6"), 0u);
}

TEST(CourseScenery, TooShortListsPlaceNothingOutsideThemAndDoNotCrash) {
  struct Case {
    int markers;
    int pieces;
  };
  for (const Case& c : {Case{3, 5}, Case{5, 2}, Case{0, 0}}) {
    SCOPED_TRACE(std::to_string(c.markers) + " markers, " + std::to_string(c.pieces) + " pieces");
    CourseScene f(5);
    f.set_river_template(c.markers, c.pieces);
    const Placement p = place_scenery(f, 200);
    EXPECT_LT(p.placed, p.segments);
    for (const auto& [marker, times] : p.markers) EXPECT_LT(marker, c.markers);
    for (const auto& [name, times] : p.pieces) EXPECT_LT(std::stoi(name.substr(7)), c.pieces);
  }
}

TEST(CourseScenery, BankSegmentsAddNothingBeyondThemselves) {
  CourseScene f;
  f.course().environment_dense_river = 0;
  f.course().environment_dense_banks = 6;
  const size_t objects_before = f.scene.object_count();
  f.lay_out(0);
  EXPECT_EQ(f.course().allprefabs.size(), 6u);
  f.scene.run_headless_frames(2);
  EXPECT_EQ(f.course().allprefabs.size(), 6u);
  // Each bank copy is its root plus its five markers; nothing else appears in the world.
  EXPECT_EQ(f.scene.object_count(), objects_before + 6u * 6u);
}

}  // namespace

}  // namespace game
