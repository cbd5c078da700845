// Canvas scaling and rect placement: anchors, pivots and anchored positions at several screen
// sizes, world-to-local conversion, and rects that follow the screen size without a relayout.
#include "engine/ui/ui_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "ui_fixture.h"

namespace {

using engine::Rect;
using ui_test::RectSpec;

void expect_rect_near(const Rect& actual, const Rect& expected, const char* what) {
  EXPECT_NEAR(actual.min.x, expected.min.x, 1e-3f) << what;
  EXPECT_NEAR(actual.min.y, expected.min.y, 1e-3f) << what;
  EXPECT_NEAR(actual.max.x, expected.max.x, 1e-3f) << what;
  EXPECT_NEAR(actual.max.y, expected.max.y, 1e-3f) << what;
}

TEST(CanvasScale, MatchesWidthHeightOrTheirLogMean) {
  struct Case {
    glm::vec2 screen;
    float match;
    float expected;
  };
  const Case cases[] = {
      {{540, 960}, 0.5f, 0.5f},          // half the reference size
      {{1080, 1920}, 0.5f, 1.0f},        // the reference itself
      {{720, 1280}, 0.5f, 2.0f / 3.0f},  // same aspect ratio, any match
      {{720, 1280}, 0.0f, 2.0f / 3.0f},
      {{1920, 1080}, 0.0f, 1920.0f / 1080.0f},  // landscape matching the width
      {{1920, 1080}, 1.0f, 1080.0f / 1920.0f},  // landscape matching the height
      {{1920, 1080}, 0.5f, 1.0f},               // log mean: the two ratios cancel out
      {{540, 1920}, 0.5f, std::sqrt(0.5f)},     // narrow phone: between 0.5 and 1
      {{540, 960}, 7.0f, 0.5f},                 // match clamped to 1
  };
  for (const Case& c : cases)
    EXPECT_NEAR(engine::canvas_scale_factor({1080, 1920}, c.screen, c.match), c.expected, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST(CanvasScale, DegenerateSizesGiveOne) {
  EXPECT_EQ(engine::canvas_scale_factor({1080, 1920}, {0, 0}, 0.5f), 1.0f);  // minimised window
  EXPECT_EQ(engine::canvas_scale_factor({0, 1920}, {540, 960}, 0.5f), 1.0f);
  EXPECT_EQ(engine::canvas_scale_factor({1080, 1920}, {-5, 960}, 0.5f), 1.0f);
}

class RectLayout : public ui_test::UiFixture {};

// One element per row, placed directly on the 1080x1920 canvas, checked in screen pixels at
// three portrait screen sizes (scales 0.5, 1 and 2/3).
TEST_F(RectLayout, AnchorsAndPivotsAtSeveralScreenSizes) {
  struct Case {
    const char* what;
    RectSpec placement;
    Rect expected_reference;  // in reference units: screen pixels at scale 1
  };
  const Case cases[] = {
      {"centred 200x100",
       {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
       {{440, 910}, {640, 1010}}},
      {"centred, moved",
       {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {200, 100}},
       {{540, 860}, {740, 960}}},
      {"top-right corner, pivot at its own top-right",
       {{1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100}},
       {{860, 1790}, {1060, 1890}}},
      {"bottom-left corner, pivot at its centre",
       {{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
       {{-100, -50}, {100, 50}}},
      {"full stretch with 40 inset",
       {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -80}},
       {{40, 40}, {1040, 1880}}},
      {"top bar: stretched across, 300 high",
       {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 300}},
       {{0, 1620}, {1080, 1920}}},
      {"left column, pivot off-centre shifts a stretched rect",
       {{0, 0}, {0.25f, 1}, {0, 0}, {10, 20}, {0, -40}},
       {{10, 20}, {280, 1900}}},
  };
  const glm::vec2 screens[] = {{540, 960}, {1080, 1920}, {720, 1280}};
  for (const Case& c : cases) {
    engine::ObjectRef element = add_rect(c.what, canvas, c.placement);
    for (glm::vec2 screen : screens) {
      scene.input().set_screen_size(screen);
      const float s = screen.x / 1080.0f;
      const Rect expected{c.expected_reference.min * s, c.expected_reference.max * s};
      expect_rect_near(rect_of(element).world_rect(), expected, c.what);
      const glm::vec2 size = rect_of(element).rect_size();
      EXPECT_NEAR(size.x, c.expected_reference.size().x, 1e-3f) << c.what << ": size in reference units";
      EXPECT_NEAR(size.y, c.expected_reference.size().y, 1e-3f) << c.what;
    }
    scene.destroy_immediately(element);
  }
}

TEST_F(RectLayout, ChildrenArePlacedInTheirParentsRect) {
  // A 600x800 panel centred on the canvas, a header stretched across its top and a button
  // anchored to the header's bottom-right corner.
  auto panel = add_rect("Panel", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 800}});
  auto header = add_rect("Header", panel, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 100}});
  auto button = add_rect("Button", header, {{1, 0}, {1, 0}, {1, 0}, {-5, 5}, {50, 40}});
  scene.input().set_screen_size({1080, 1920});
  expect_rect_near(rect_of(panel).world_rect(), {{240, 560}, {840, 1360}}, "panel");
  expect_rect_near(rect_of(header).world_rect(), {{250, 1250}, {830, 1350}}, "header");
  expect_rect_near(rect_of(button).world_rect(), {{775, 1255}, {825, 1295}}, "button");
}

TEST_F(RectLayout, ObjectsWithoutARectPassTheirParentsRectThrough) {
  auto panel = add_rect("Panel", canvas, {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 400}});
  engine::ObjectRef group = scene.create_object("Group", panel);  // no RectTransform
  auto child = add_rect("Child", group, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50}});
  scene.input().set_screen_size({1080, 1920});
  expect_rect_near(rect_of(child).world_rect(), {{450, 450}, {500, 500}}, "child of a plain object");
}

TEST_F(RectLayout, RectsFollowTheScreenSizeAtOnce) {
  auto corner = add_rect("Corner", canvas, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100}});
  scene.input().set_screen_size({540, 960});
  EXPECT_EQ(rect_of(corner).world_rect().max, glm::vec2(540, 960));
  scene.input().set_screen_size({1080, 1920});  // a resize, with no frame in between
  EXPECT_EQ(rect_of(corner).world_rect().max, glm::vec2(1080, 1920));
  rect_of(corner).anchored_position = {-100, 0};  // a field write is visible at once too
  EXPECT_EQ(rect_of(corner).world_rect().max, glm::vec2(980, 1920));
}

TEST_F(RectLayout, AWiderScreenWidensTheCanvas) {
  // 1200x1920 with match 0.5: scale sqrt(1200/1080), so the canvas is wider than 1080 units and
  // a right-anchored element sits at the right screen edge.
  scene.input().set_screen_size({1200, 1920});
  const float s = std::sqrt(1200.0f / 1080.0f);
  EXPECT_NEAR(canvas->get_component<engine::Canvas>()->scale_factor(), s, 1e-5f);
  auto right = add_rect("Right", canvas, {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {0, 0}, {100, 100}});
  EXPECT_NEAR(rect_of(right).world_rect().max.x, 1200.0f, 1e-3f);
  EXPECT_NEAR(rect_of(right).world_rect().size().x, 100.0f * s, 1e-3f);
}

TEST_F(RectLayout, WorldToLocalIsReferenceUnitsFromThePivot) {
  auto panel = add_rect("Panel", canvas, {{0, 0}, {0, 0}, {0, 0}, {200, 400}, {300, 300}});
  scene.input().set_screen_size({540, 960});  // scale 0.5
  auto& rect = rect_of(panel);
  EXPECT_EQ(rect.world_position(), glm::vec3(100, 200, 0)) << "pivot at its bottom-left, in pixels";
  EXPECT_EQ(rect.inverse_transform_point({100, 200, 0}), glm::vec3(0, 0, 0));
  EXPECT_EQ(rect.inverse_transform_point({110, 190, 0}), glm::vec3(20, -20, 0)) << "10 px is 20 units";
  EXPECT_EQ(rect.transform_point({20, -20, 0}), glm::vec3(110, 190, 0));
  rect.pivot = {1, 1};  // the pivot moves the rect's origin, and with this anchoring the rect too
  EXPECT_EQ(rect.world_position(), glm::vec3(100, 200, 0));
  EXPECT_EQ(rect.world_rect().min, glm::vec2(-50, 50));
}

TEST_F(RectLayout, ScreenPointOfIsTheRectCentre) {
  auto button = add_rect("Button", canvas, {{0, 0}, {0, 0}, {0, 0}, {100, 200}, {300, 100}});
  EXPECT_EQ(engine::screen_point_of(rect_of(button)), glm::vec2(125, 125));  // scale 0.5
}

TEST_F(RectLayout, NestedCanvasIsAPlainRectOfTheOuterOne) {
  auto inner = add_rect("Inner", canvas, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 400}});
  auto& inner_canvas = inner->add_component<engine::Canvas>();
  inner_canvas.reference_resolution = {100, 100};  // would scale by 5.4 if it were a root
  auto child = add_rect("Child", inner, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100}});
  scene.input().set_screen_size({540, 960});
  EXPECT_EQ(rect_of(child).world_rect().max, glm::vec2(200, 200));
  EXPECT_EQ(engine::owning_canvas(*child), canvas->get_component<engine::Canvas>());
}

}  // namespace
