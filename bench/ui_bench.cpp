// UI work per frame without drawing: the layout stage (canvases, nested vertical layouts,
// placeholders, scroll glides) and the hit-testing of a tap, on a game-sized UI tree: a menu of
// panels, a duck store grid of eleven buttons and a 20-row leaderboard in a scroll view, next
// to 400 plain world objects that the canvas search walks past. Also the leaderboard's forced
// layout right after building its rows, and reading the last row's place. Run: build/bench/ui_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout.h"

namespace {

using engine::ObjectRef;
using engine::Scene;

ObjectRef add_rect(Scene& scene, const std::string& name, ObjectRef parent, glm::vec2 anchor_min,
                   glm::vec2 anchor_max, glm::vec2 position, glm::vec2 size) {
  ObjectRef object = scene.create_object(name, parent);
  auto& rect = object->add_component<engine::RectTransform>();
  rect.anchor_min = anchor_min;
  rect.anchor_max = anchor_max;
  rect.anchored_position = position;
  rect.size_delta = size;
  return object;
}

ObjectRef add_label(Scene& scene, ObjectRef parent, const std::string& text) {
  ObjectRef label = add_rect(scene, "Label", parent, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  label->add_component<engine::Text>().text = text;
  return label;
}

ObjectRef add_button(Scene& scene, const std::string& name, ObjectRef parent, glm::vec2 position,
                     glm::vec2 size) {
  ObjectRef button = add_rect(scene, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
  auto& image = button->add_component<engine::Image>();
  image.corner_radius = 40;
  button->add_component<engine::Button>();
  add_label(scene, button, name);
  return button;
}

struct GameUi {
  ObjectRef content;
  ObjectRef row_template;
};

GameUi build(Scene& scene) {
  engine::register_engine_components();
  for (int i = 0; i < 400; ++i) scene.create_object("World" + std::to_string(i));
  ObjectRef canvas = scene.create_object("Canvas");
  canvas->add_component<engine::Canvas>();
  // Main menu: a panel with four buttons, coin and level labels.
  ObjectRef menu = add_rect(scene, "MainPanel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  menu->add_component<engine::Image>();
  for (int i = 0; i < 4; ++i)
    add_button(scene, "MenuButton" + std::to_string(i), menu, {0, -200.0f * i}, {600, 150});
  add_label(scene, menu, "123");
  // Duck store: eleven skin buttons with selection frames.
  ObjectRef store = add_rect(scene, "StorePanel", canvas, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  store->add_component<engine::Image>();
  for (int i = 0; i < 11; ++i) {
    ObjectRef b = add_button(scene, "Duck" + std::to_string(i), store,
                             {-300.0f + 300.0f * (i % 3), 600.0f - 300.0f * (i / 3)}, {250, 250});
    add_rect(scene, "Frame", b, {0, 0}, {1, 1}, {0, 0}, {10, 10})->add_component<engine::Image>();
  }
  // Leaderboard: a scroll view over a fitted column of 20 rows, and the name input.
  ObjectRef board =
      add_rect(scene, "LeaderboardPanel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {900, 1200});
  board->add_component<engine::Image>();
  auto& view = board->add_component<engine::ScrollView>();
  ObjectRef content = add_rect(scene, "Area", board, {0, 1}, {1, 1}, {0, 0}, {0, 0});
  content->get_component<engine::RectTransform>()->pivot = {0.5f, 1};
  auto& layout = content->add_component<engine::VerticalLayout>();
  layout.fit_height = true;
  layout.control_child_width = true;
  layout.spacing = 8;
  view.content = content;
  ObjectRef row = scene.create_template("Row");
  row->add_component<engine::RectTransform>().size_delta = {800, 110};
  row->add_component<engine::Image>();
  for (const char* cell : {"Name", "Rank", "Value"}) {
    ObjectRef child = scene.create_template(cell, row);
    child->add_component<engine::RectTransform>();
    child->add_component<engine::Text>().text = cell;
  }
  for (int i = 0; i < 20; ++i) scene.instantiate(row, content);
  ObjectRef field = add_rect(scene, "NameInput", canvas, {0.5f, 0}, {0.5f, 0}, {0, 200}, {700, 120});
  field->add_component<engine::Image>();
  auto& input = field->add_component<engine::InputField>();
  input.text_component = add_label(scene, field, "");
  return {content, row};
}

void BM_UiFrameWithATap(benchmark::State& state) {
  Scene scene;
  build(scene);
  scene.add_system(std::make_unique<engine::UiSystem>(scene));
  scene.run_headless_frames(2);
  bool down = false;
  for (auto _ : state) {
    down ? scene.input().release(0, {270, 480}) : scene.input().press(0, {270, 480});
    down = !down;
    scene.run_frame(engine::Clock::kHeadlessFrameDelta, false);
  }
  state.SetLabel(std::to_string(scene.object_count()) + " objects");
}
BENCHMARK(BM_UiFrameWithATap)->Unit(benchmark::kMicrosecond);

void BM_ForcedLayoutAfterBuildingRows(benchmark::State& state) {
  Scene scene;
  GameUi ui = build(scene);
  for (auto _ : state) {
    ObjectRef last;
    for (int i = 0; i < 20; ++i) last = scene.instantiate(ui.row_template, ui.content);
    engine::force_update_canvases(scene);
    benchmark::DoNotOptimize(last->get_component<engine::RectTransform>()->world_position());
    state.PauseTiming();
    for (engine::Transform* child : ui.content->transform().children())
      if (child->object().ref() != last) scene.destroy(child->object().ref());
    scene.destroy(last);
    scene.run_headless_frames(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ForcedLayoutAfterBuildingRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
