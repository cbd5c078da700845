// Touches on the UI: a button fires when the touch that pressed it is released over it, the
// topmost element wins, images block what is under them, buttons inside scrolled content are
// hit where they are drawn (and not where the viewport clips them), drags and the wheel scroll,
// and the steering still sees every touch.
#include <gtest/gtest.h>

#include "engine/input/wheel_input.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout.h"
#include "ui_fixture.h"

namespace {

using ui_test::Counter;
using ui_test::RectSpec;

class UiInput : public ui_test::UiFixture {
 protected:
  UiInput() {
    ui = &scene.add_system(std::make_unique<engine::UiSystem>(scene));
    receiver = scene.create_object("Receiver");
    counter = &receiver->add_component<Counter>();
  }

  // A button with an image, bound to the receiver's operation.
  engine::ObjectRef add_button(const std::string& name, engine::ObjectRef parent, const RectSpec& placement,
                               const std::string& operation = "Hit") {
    engine::ObjectRef object = add_rect(name, parent, placement);
    object->add_component<engine::Image>();
    auto& button = object->add_component<engine::Button>();
    button.target = receiver;
    button.operation = operation;
    return object;
  }

  void tap(glm::vec2 at) {
    scene.input().press(0, at);
    scene.run_headless_frames(1);
    scene.input().release(0, at);
    scene.run_headless_frames(1);
  }

  engine::UiSystem* ui = nullptr;
  engine::ObjectRef receiver;
  Counter* counter = nullptr;
};

// Screen 540x960, scale 0.5: a 400x200 button centred on the canvas covers x 170..370, y 430..530.
const RectSpec kCentre{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}};

TEST_F(UiInput, PressAndReleaseRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<char, glm::vec2>> events;  // p: press, m: move, r: release, c: cancel
    size_t clicks;
  };
  const glm::vec2 inside{270, 480}, inside_edge{171, 431}, outside{50, 50};
  const Case cases[] = {
      {"tap", {{'p', inside}, {'r', inside}}, 1},
      {"tap on the edge", {{'p', inside_edge}, {'r', inside_edge}}, 1},
      {"release outside", {{'p', inside}, {'m', outside}, {'r', outside}}, 0},
      {"press outside, release inside", {{'p', outside}, {'m', inside}, {'r', inside}}, 0},
      {"slide out and back in", {{'p', inside}, {'m', outside}, {'m', inside}, {'r', inside}}, 1},
      {"cancelled", {{'p', inside}, {'c', inside}}, 0},
  };
  add_button("Button", canvas, kCentre);
  for (const Case& c : cases) {
    counter->calls.clear();
    for (auto [kind, at] : c.events) {
      if (kind == 'p') scene.input().press(0, at);
      if (kind == 'm') scene.input().move(0, at);
      if (kind == 'r') scene.input().release(0, at);
      if (kind == 'c') scene.input().cancel(0, at);
      scene.run_headless_frames(1);
    }
    EXPECT_EQ(counter->calls.size(), c.clicks) << c.what;
  }
}

TEST_F(UiInput, WholeTapWithinOneFrameStillClicks) {
  add_button("Button", canvas, kCentre);
  scene.input().press(0, {270, 480});
  scene.input().release(0, {270, 480});
  scene.run_headless_frames(1);
  EXPECT_EQ(counter->calls.size(), 1u);
}

TEST_F(UiInput, PressedLookWhileHeldOverTheButton) {
  auto object = add_button("Button", canvas, kCentre);
  auto* button = object->get_component<engine::Button>();
  scene.input().press(0, {270, 480});
  scene.run_headless_frames(1);
  EXPECT_TRUE(button->pressed());
  scene.input().move(0, {50, 50});
  scene.run_headless_frames(1);
  EXPECT_FALSE(button->pressed()) << "not while the finger is away";
  scene.input().move(0, {260, 470});
  scene.run_headless_frames(1);
  EXPECT_TRUE(button->pressed());
  scene.input().release(0, {260, 470});
  scene.run_headless_frames(1);
  EXPECT_FALSE(button->pressed());
  EXPECT_EQ(counter->calls.size(), 1u);
}

TEST_F(UiInput, TopmostElementWins) {
  // Later siblings are drawn over earlier ones; a canvas with a higher sort order is drawn over
  // one with a lower order, whatever their creation order.
  add_button("Below", canvas, kCentre, "Other");
  add_button("Above", canvas, kCentre, "Hit");
  tap({270, 480});
  EXPECT_EQ(counter->calls, std::vector<std::string>{"Hit"});

  engine::ObjectRef overlay = scene.create_object("Overlay");
  overlay->add_component<engine::Canvas>().sort_order = 5;
  add_button("OverlayButton", overlay, kCentre, "Other");
  counter->calls.clear();
  tap({270, 480});
  EXPECT_EQ(counter->calls, std::vector<std::string>{"Other"});

  canvas->get_component<engine::Canvas>()->sort_order = 10;
  counter->calls.clear();
  tap({270, 480});
  EXPECT_EQ(counter->calls, std::vector<std::string>{"Hit"});
}

TEST_F(UiInput, ChildGraphicsPressTheirButton) {
  auto object = add_button("Button", canvas, kCentre);
  auto icon = add_rect("Icon", object, {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {80, 80}});
  icon->add_component<engine::Image>();
  EXPECT_EQ(ui->element_at({175 + 20, 435 + 20}), object);
  tap({175 + 20, 435 + 20});  // on the icon, which lies inside the button
  EXPECT_EQ(counter->calls.size(), 1u);
}

TEST_F(UiInput, ImagesBlockWhatIsUnderThemUnlessNotRaycastTargets) {
  add_button("Button", canvas, kCentre);
  auto cover = add_rect("Cover", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});  // full screen
  auto& image = cover->add_component<engine::Image>();
  tap({270, 480});
  EXPECT_TRUE(counter->calls.empty()) << "a full-screen panel over the button takes the touch";
  EXPECT_EQ(ui->element_at({270, 480}), cover);
  image.raycast_target = false;
  tap({270, 480});
  EXPECT_EQ(counter->calls.size(), 1u);
  cover->set_active(false);
  image.raycast_target = true;
  tap({270, 480});
  EXPECT_EQ(counter->calls.size(), 2u) << "inactive objects are not hit";
}

TEST_F(UiInput, DisabledButtonsDoNothingButStillBlock) {
  add_button("Below", canvas, kCentre, "Other");
  auto above = add_button("Above", canvas, kCentre, "Hit");
  above->get_component<engine::Button>()->interactable = false;
  tap({270, 480});
  EXPECT_TRUE(counter->calls.empty());
  EXPECT_FALSE(above->get_component<engine::Button>()->click());
}

TEST_F(UiInput, ClickReportsWhatCannotBeCalled) {
  auto object = add_button("Button", canvas, kCentre, "NoSuchOperation");
  auto* button = object->get_component<engine::Button>();
  EXPECT_FALSE(button->click());
  button->operation = "Hit";
  EXPECT_TRUE(button->click());
  button->target = {};
  EXPECT_FALSE(button->click());
  object->set_active(false);
  button->target = receiver;
  EXPECT_FALSE(button->click()) << "an inactive button cannot be clicked";
  EXPECT_EQ(counter->calls.size(), 1u);
}

// The click hook hears the clicks whose operation ran, and only those; the UI answers taps
// also while game time is paused (a pause menu).
TEST_F(UiInput, ClickHookHearsEveryClickThatRanAlsoInAPause) {
  auto object = add_button("Button", canvas, kCentre, "NoSuchOperation");
  auto* button = object->get_component<engine::Button>();
  std::vector<std::string> heard;
  scene.extension<engine::ButtonClickHook>().after_click = [&](const engine::Button& clicked) {
    heard.push_back(clicked.object().name() + ":" + std::to_string(counter->calls.size()));
  };
  EXPECT_FALSE(button->click());
  button->interactable = false;
  button->operation = "Hit";
  EXPECT_FALSE(button->click());
  EXPECT_TRUE(heard.empty()) << "no click ran";

  button->interactable = true;
  scene.clock().set_paused(true);
  tap({270, 480});
  EXPECT_EQ(counter->calls.size(), 1u) << "tapped in a paused frame";
  EXPECT_EQ(heard, std::vector<std::string>{"Button:1"}) << "after the operation";
}

TEST_F(UiInput, TouchesStillReachTheTouchList) {
  add_button("Button", canvas, kCentre);
  scene.input().press(0, {270, 480});
  scene.run_headless_frames(1);
  ASSERT_EQ(scene.input().touch_count(), 1);
  EXPECT_EQ(scene.input().touch(0).phase, engine::TouchPhase::began);
}

TEST_F(UiInput, ReleaseOverAButtonHiddenMeanwhileDoesNothing) {
  // Two fingers on one button; after the first one's tap its panel is hidden, so the second
  // finger's release lands on nothing.
  auto panel = add_rect("Panel", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
  add_button("Button", panel, kCentre);
  scene.input().press(0, {270, 480});
  scene.input().release(0, {270, 480});
  scene.input().press(1, {270, 480});
  scene.run_headless_frames(1);
  EXPECT_EQ(counter->calls.size(), 1u);
  panel->set_active(false);
  scene.input().release(1, {270, 480});
  scene.run_headless_frames(1);
  EXPECT_EQ(counter->calls.size(), 1u) << "released over a button that is no longer shown";
}

// A 600x400 scroll view (x 120..420, y 380..580 on screen) over a column of ten 200-high rows,
// each a button calling "Hit" or "Other" alternately.
class ScrolledButtons : public UiInput {
 protected:
  ScrolledButtons() {
    view_object = add_rect("View", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400}});
    view_object->add_component<engine::Image>();
    view = &view_object->add_component<engine::ScrollView>();
    content = add_rect("Content", view_object, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    view->content = content;
    auto& layout = content->add_component<engine::VerticalLayout>();
    layout.fit_height = true;
    layout.control_child_width = true;
    for (int i = 0; i < 10; ++i)
      rows.push_back(add_button("Row" + std::to_string(i), content,
                                {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 200}},
                                i % 2 == 0 ? "Hit" : "Other"));
    scene.run_headless_frames(1);
  }

  engine::ObjectRef view_object, content;
  engine::ScrollView* view = nullptr;
  std::vector<engine::ObjectRef> rows;
};

TEST_F(ScrolledButtons, ButtonsAreHitWhereTheScrolledContentPutsThem) {
  rect_of(content).anchored_position = {0, 200 * 5};  // rows 5 and 6 now fill the viewport
  engine::force_update_canvases(scene);
  tap(engine::screen_point_of(rect_of(rows[5])));
  EXPECT_EQ(counter->calls, std::vector<std::string>{"Other"});
  EXPECT_EQ(ui->element_at({270, 560}), rows[5]);
  EXPECT_EQ(ui->element_at({270, 400}), rows[6]);
}

TEST_F(ScrolledButtons, ClippedRowsCannotBePressed) {
  // Row 2 lies below the viewport (y 280..380 on screen): a tap there must not reach it.
  const glm::vec2 row2 = engine::screen_point_of(rect_of(rows[2]));
  ASSERT_LT(row2.y, 380.0f);
  EXPECT_FALSE(ui->element_at(row2));
  tap(row2);
  EXPECT_TRUE(counter->calls.empty());
}

TEST_F(ScrolledButtons, DraggingScrollsAndNeverClicks) {
  const glm::vec2 start{270, 500};  // on row 0
  scene.input().press(0, start);
  scene.run_headless_frames(1);
  scene.input().move(0, start + glm::vec2(0, 6));  // under the drag threshold
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 0));
  scene.input().move(0, start + glm::vec2(0, 100));  // content follows the finger: 100 px is 200 units
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 200));
  scene.input().release(0, start + glm::vec2(0, 100));
  scene.run_headless_frames(1);
  EXPECT_TRUE(counter->calls.empty()) << "the press turned into a drag";
}

TEST_F(ScrolledButtons, DragIsClampedToTheContent) {
  // Content is 2000 high in a 400 high view: anchored y stays within 0..1600.
  struct Case {
    float drag_pixels;
    float expected_y;
  };
  for (const Case& c : {Case{-300, 0}, Case{2000, 1600}, Case{150, 300}}) {
    rect_of(content).anchored_position = {0, 0};
    scene.input().press(0, {270, 480});
    scene.run_headless_frames(1);
    scene.input().move(0, {270 + 40, 480 + c.drag_pixels});  // sideways movement is ignored
    scene.run_headless_frames(1);
    EXPECT_FLOAT_EQ(rect_of(content).anchored_position.y, c.expected_y) << c.drag_pixels;
    EXPECT_FLOAT_EQ(rect_of(content).anchored_position.x, 0) << c.drag_pixels;
    scene.input().release(0, {270, 480 + c.drag_pixels});
    scene.run_headless_frames(1);
  }
}

TEST_F(ScrolledButtons, GlideAfterAFlickSlowsDownAndStops) {
  scene.input().press(0, {270, 400});
  scene.run_headless_frames(1);
  for (int i = 1; i <= 4; ++i) {
    scene.input().move(0, {270, 400 + 30.0f * i});
    scene.run_headless_frames(1);
  }
  scene.input().release(0, {270, 520});
  scene.run_headless_frames(1);
  const float at_release = rect_of(content).anchored_position.y;
  scene.run_headless_frames(1);
  const float step1 = rect_of(content).anchored_position.y - at_release;
  scene.run_headless_frames(1);
  const float step2 = rect_of(content).anchored_position.y - at_release - step1;
  EXPECT_GT(step1, 0.0f) << "keeps moving the way it was flicked";
  EXPECT_GT(step2, 0.0f);
  EXPECT_LT(step2, step1) << "and slows down";
  scene.run_headless_frames(45 * 10);
  EXPECT_EQ(view->glide_velocity(), glm::vec2(0.0f));
  const float rest = rect_of(content).anchored_position.y;
  EXPECT_LE(rest, 1600.0f);
  scene.run_headless_frames(5);
  EXPECT_EQ(rect_of(content).anchored_position.y, rest);
}

TEST_F(ScrolledButtons, AWriteByCodeStopsTheGlide) {
  scene.input().press(0, {270, 400});
  scene.run_headless_frames(1);
  scene.input().move(0, {270, 500});
  scene.run_headless_frames(1);
  scene.input().release(0, {270, 500});
  scene.run_headless_frames(1);
  rect_of(content).anchored_position = {0, 700};
  scene.run_headless_frames(10);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 700));
}

TEST_F(ScrolledButtons, WheelScrollsTheViewUnderThePointer) {
  view->scroll_sensitivity = 50;
  auto& wheel = scene.extension<engine::WheelInput>();
  wheel.scroll({270, 480}, {0, -2});  // towards the user: shows rows further down
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 100));
  wheel.scroll({270, 480}, {0, 5});  // past the top: clamped
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 0));
  wheel.scroll({20, 20}, {0, -2});  // not over the view
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 0));
}

TEST_F(ScrolledButtons, ShortContentSticksToTheTop) {
  for (size_t i = 1; i < rows.size(); ++i) rows[i]->set_active(false);  // one 200-high row
  scene.run_headless_frames(1);
  view->drag_by({0, 300});
  EXPECT_EQ(rect_of(content).anchored_position, glm::vec2(0, 0));
}

TEST_F(UiInput, SidewaysScrollViewMovesAndClampsAlongX) {
  // A 600x400 view (screen x 120..420) over a 1800-wide strip: anchored x stays within -1200..0.
  auto view_object = add_rect("Strip", canvas, kCentre);
  rect_of(view_object).size_delta = {600, 400};
  view_object->add_component<engine::Image>();
  auto& view = view_object->add_component<engine::ScrollView>();
  view.vertical = false;
  view.horizontal = true;
  view.scroll_sensitivity = 100;
  auto strip = add_rect("Content", view_object, {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {1800, 0}});
  view.content = strip;
  scene.run_headless_frames(1);

  scene.input().press(0, {300, 480});
  scene.run_headless_frames(1);
  scene.input().move(0, {200, 530});  // left and up: only the sideways part counts
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(strip).anchored_position, glm::vec2(-200, 0));
  scene.input().move(0, {400, 530});  // back past the left edge
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(strip).anchored_position, glm::vec2(0, 0));
  scene.input().release(0, {400, 530});
  scene.run_headless_frames(1);

  scene.extension<engine::WheelInput>().scroll({300, 480}, {0, -30});  // a plain wheel scrolls sideways
  scene.run_headless_frames(1);
  EXPECT_EQ(rect_of(strip).anchored_position, glm::vec2(-1200, 0)) << "clamped at the right end";
}

}  // namespace
