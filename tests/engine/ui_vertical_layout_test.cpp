// VerticalLayout: stacking order, spacing, padding, child alignment, inactive children, child
// width control, fitting its own height, and nested layouts settling before their parents.
#include <gtest/gtest.h>

#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout.h"
#include "ui_fixture.h"

namespace {

using engine::Rect;
using engine::VerticalLayout;
using ui_test::RectSpec;

class VerticalLayoutTest : public ui_test::UiFixture {
 protected:
  VerticalLayoutTest() {
    scene.input().set_screen_size({1080, 1920});  // scale 1: pixels are reference units
    // A 600x1000 column whose bottom-left corner is at (100, 100).
    column = add_rect("Column", canvas, {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {600, 1000}});
    layout = &column->add_component<VerticalLayout>();
    layout->spacing = 10;
    layout->padding = {20, 30, 40, 50};  // left, right, top, bottom
    // Children start scattered with mixed anchors: the layout must take over their placement.
    a = add_rect("A", column, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, -200}, {200, 100}});
    b = add_rect("B", column, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 50}});
    c = add_rect("C", column, {{1, 1}, {1, 1}, {0.2f, 0.7f}, {-5, -5}, {300, 80}});
  }

  Rect rect(engine::ObjectRef object) { return rect_of(object).world_rect(); }

  engine::ObjectRef column, a, b, c;
  VerticalLayout* layout = nullptr;
};

TEST_F(VerticalLayoutTest, StacksChildrenFromTheTopWithAlignment) {
  struct Case {
    const char* alignment;
    float a_left, b_left, c_left;  // x of each child's left edge
    float a_top;                   // y of the first child's top edge
  };
  // Inner box: x 120..670 (550 wide), y 150..1060; children use 100 + 50 + 80 + 2*10 = 250.
  const Case cases[] = {
      {"upper_left", 120, 120, 120, 1060},      {"upper_center", 295, 345, 245, 1060},
      {"upper_right", 470, 570, 370, 1060},     {"middle_center", 295, 345, 245, 1060 - (910 - 250) / 2.0f},
      {"lower_left", 120, 120, 120, 150 + 250},
  };
  for (const Case& k : cases) {
    layout->child_alignment = k.alignment;
    engine::force_update_canvases(scene);
    EXPECT_FLOAT_EQ(rect(a).min.x, k.a_left) << k.alignment;
    EXPECT_FLOAT_EQ(rect(b).min.x, k.b_left) << k.alignment;
    EXPECT_FLOAT_EQ(rect(c).min.x, k.c_left) << k.alignment;
    EXPECT_FLOAT_EQ(rect(a).max.y, k.a_top) << k.alignment;
    EXPECT_FLOAT_EQ(rect(b).max.y, k.a_top - 110) << k.alignment << ": after A and one spacing";
    EXPECT_FLOAT_EQ(rect(c).max.y, k.a_top - 170) << k.alignment;
    EXPECT_EQ(rect(c).size(), glm::vec2(300, 80)) << k.alignment << ": sizes are kept";
  }
}

TEST_F(VerticalLayoutTest, InactiveChildrenTakeNoRoom) {
  layout->child_alignment = "upper_left";
  b->set_active(false);
  engine::force_update_canvases(scene);
  EXPECT_FLOAT_EQ(rect(c).max.y, 1060 - 110);
  b->set_active(true);
  engine::force_update_canvases(scene);
  EXPECT_FLOAT_EQ(rect(c).max.y, 1060 - 170);
}

TEST_F(VerticalLayoutTest, ControlsChildWidthAndFitsItsHeight) {
  layout->control_child_width = true;
  layout->fit_height = true;
  engine::force_update_canvases(scene);
  for (auto child : {a, b, c}) {
    EXPECT_FLOAT_EQ(rect(child).min.x, 120) << child->name();
    EXPECT_FLOAT_EQ(rect(child).size().x, 550) << child->name();
  }
  // 250 of children plus 40 + 50 of padding; the pivot (bottom-left) stays where it was.
  EXPECT_FLOAT_EQ(rect(column).size().y, 340);
  EXPECT_FLOAT_EQ(rect(column).min.y, 100);
  EXPECT_FLOAT_EQ(rect(a).max.y, 100 + 340 - 40);
  EXPECT_FLOAT_EQ(rect(c).min.y, 100 + 50) << "the last child ends at the bottom padding";
}

TEST_F(VerticalLayoutTest, NestedLayoutsSettleBeforeTheirParent) {
  layout->child_alignment = "upper_left";
  // B becomes a fitted group of two 30-high rows: 60 high, so C moves up by 50 - 60 = -10.
  auto& inner = b->add_component<VerticalLayout>();
  inner.fit_height = true;
  add_rect("B1", b, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 30}});
  add_rect("B2", b, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 30}});
  engine::force_update_canvases(scene);
  EXPECT_FLOAT_EQ(rect(b).size().y, 60);
  EXPECT_FLOAT_EQ(rect(c).max.y, 1060 - 100 - 10 - 60 - 10);
}

TEST_F(VerticalLayoutTest, RunsInTheFramesLayoutStage) {
  layout->child_alignment = "upper_left";
  scene.add_system(std::make_unique<engine::UiSystem>(scene));
  scene.run_headless_frames(1);
  EXPECT_FLOAT_EQ(rect(a).max.y, 1060);
  EXPECT_FLOAT_EQ(rect(c).max.y, 1060 - 170);
}

}  // namespace
