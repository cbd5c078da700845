// The leaderboard's jump to a row: rows built this frame under a VerticalLayout inside a scroll
// view's content rect, a forced layout, world-to-local conversion into the scroll view's space
// and a write of the content's anchored position. After it the chosen row's pivot sits where
// the content's own pivot sits at anchored position zero: the top centre of the viewport.
#include <gtest/gtest.h>

#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout.h"
#include "ui_fixture.h"

namespace {

using ui_test::RectSpec;

class ScrollSnap : public ui_test::UiFixture {
 protected:
  // An 800x1200 scroll view centred on the canvas; its content is stretched across its top.
  void build(glm::vec2 row_pivot) {
    panel = add_rect("Panel", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 1200}});
    auto& view = panel->add_component<engine::ScrollView>();
    content = add_rect("Content", panel, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    view.content = content;
    auto& layout = content->add_component<engine::VerticalLayout>();
    layout.spacing = 10;
    layout.fit_height = true;
    layout.control_child_width = true;

    row_template = scene.create_template("Row");
    auto& row_rect = row_template->add_component<engine::RectTransform>();
    row_rect.size_delta = {700, 150};
    row_rect.pivot = row_pivot;
    for (const char* cell : {"Name", "Rank", "Value"}) {
      engine::ObjectRef child = scene.create_template(cell, row_template);
      child->add_component<engine::RectTransform>();
      child->add_component<engine::Text>();
    }
  }

  // As the game builds a row: a copy at the content's world position, then re-parented keeping
  // its local values.
  engine::ObjectRef build_row() {
    engine::ObjectRef row =
        scene.instantiate(row_template, content->transform().position(), glm::quat(1, 0, 0, 0));
    row->transform().set_parent(&content->transform(), false);
    return row;
  }

  void snap_to(engine::ObjectRef row) {
    engine::force_update_canvases(scene);
    auto& c = rect_of(content);
    auto& s = rect_of(panel);
    const glm::vec3 a = s.inverse_transform_point(c.world_position());
    const glm::vec3 b = s.inverse_transform_point(rect_of(row).world_position());
    c.anchored_position = glm::vec2(a.x - b.x, a.y - b.y);
  }

  engine::ObjectRef panel, content, row_template;
};

TEST_F(ScrollSnap, ChosenRowLandsAtTheViewportsTopCentre) {
  struct Case {
    glm::vec2 screen;
    glm::vec2 row_pivot;
    size_t row;
    glm::vec2 scrolled_before;  // where the user had left the content
  };
  const Case cases[] = {
      {{540, 960}, {0.5f, 1}, 0, {0, 0}},        {{540, 960}, {0.5f, 1}, 7, {0, 0}},
      {{540, 960}, {0.5f, 1}, 19, {0, 900}},     {{1080, 1920}, {0.5f, 1}, 12, {0, 300}},
      {{720, 1280}, {0.5f, 1}, 19, {0, 0}},      {{720, 1280}, {0.5f, 0.5f}, 5, {0, 1234}},
      {{1080, 1920}, {0.5f, 0.5f}, 19, {0, 50}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.screen.x << "x" << k.screen.y << " row " << k.row << " pivot y "
                                    << k.row_pivot.y);
    scene.input().set_screen_size(k.screen);
    build(k.row_pivot);
    rect_of(content).anchored_position = k.scrolled_before;
    std::vector<engine::ObjectRef> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(build_row());  // all in this frame: no layout yet

    snap_to(rows[k.row]);

    const float s = k.screen.x / 1080.0f;
    const glm::vec3 viewport_top_centre{540 * s, (960 + 600) * s, 0};
    const glm::vec3 landed = rect_of(rows[k.row]).world_position();
    EXPECT_NEAR(landed.x, viewport_top_centre.x, 1e-3f);
    EXPECT_NEAR(landed.y, viewport_top_centre.y, 1e-3f);
    // The rows really were stacked by the forced layout: neighbours are one row plus spacing apart.
    const size_t other = k.row == 0 ? 1 : k.row - 1;
    const float gap = rect_of(rows[other]).world_position().y - landed.y;
    EXPECT_NEAR(std::abs(gap), 160 * s, 1e-3f);

    scene.destroy_immediately(panel);
    scene.destroy_immediately(row_template);
  }
}

TEST_F(ScrollSnap, TheJumpIsKeptByTheFollowingFrames) {
  scene.add_system(std::make_unique<engine::UiSystem>(scene));
  build({0.5f, 1});
  std::vector<engine::ObjectRef> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(build_row());
  scene.run_headless_frames(1);
  // The last row at the top leaves most of the viewport below the content: a position the
  // user could not drag to, but code may set.
  snap_to(rows[19]);
  const glm::vec2 written = rect_of(content).anchored_position;
  scene.run_headless_frames(5);
  EXPECT_EQ(rect_of(content).anchored_position, written);
  EXPECT_NEAR(rect_of(rows[19]).world_position().y, 1560 * 0.5f, 1e-3f);
}

}  // namespace
