// Window and renderer speed under Xvfb + llvmpipe: a course-sized scene (about 400 mesh
// renderers: water, banks, trees, reeds, coins, ducks, traps) with a full UI panel (and, in one
// case, what the run's effects add at their busiest), drawn
// uncapped at 540x960; the time from opening the window to the first presented frame; the
// process's peak memory. Run: xvfb-run -a -s "-screen 0 1080x1920x24" build/bench/render_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light.h"
#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/window_loop.h"

namespace {

using engine::Color;
using engine::ObjectRef;
using engine::Scene;

// ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB. It is a high-water mark for the
// whole process and does not fall when memory is freed.
double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Seconds since this process started (from /proc), to put the first frame in context.
double seconds_since_process_start() {
  // The second field of the stat line is the program name in parentheses, which may itself hold
  // spaces or parentheses. Searching for the last ')' and skipping it and the space after it lands
  // on field 3, whatever the name is.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // The body is empty because the condition does the reading: i counts the fields from 3, so the
  // loop ends with field 22, the process's start time, in the string.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  // The start time is in clock ticks since boot. At 100 ticks a second, 12345 becomes 123.45 s.
  // The first number in /proc/uptime is seconds since boot as well, so subtracting the two gives
  // the process's age.
  const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  double uptime = 0.0;
  std::ifstream("/proc/uptime") >> uptime;
  return uptime - start;
}

// The mesh name doubles as the object's name. With a parent the position is an offset in the
// parent's space; without one it is a world position. The scale is local in both cases.
ObjectRef add_mesh(Scene& scene, const char* mesh, const char* material, glm::vec3 position, glm::vec3 scale,
                   Color tint = Color(1.0f), ObjectRef parent = {}) {
  ObjectRef object = scene.create_object(mesh, parent);
  if (parent)
    object->transform().set_local_position(position);
  else
    object->transform().set_position(position);
  object->transform().set_local_scale(scale);
  auto& renderer = object->add_component<engine::MeshRenderer>();
  renderer.mesh = mesh;
  renderer.material_name = material;
  renderer.color_tint = tint;
  return object;
}

// Walks the hierarchy depth first with its own stack, starting from the roots. For the course
// alone it gives 401: 63 water planes, 120 banks, 60 trunks, 60 tree tops, 30 reeds, 40 coins, 10
// traps and 18 duck parts.
int renderer_count(Scene& scene) {
  int count = 0;
  std::vector<ObjectRef> stack = scene.root_objects();
  while (!stack.empty()) {
    ObjectRef object = stack.back();
    stack.pop_back();
    // Skipping before the children are pushed drops the whole subtree, so with EffectParticles
    // switched off its 40 droplets and 3 rings are not counted.
    if (!object->active_in_hierarchy()) continue;
    count += static_cast<int>(object->get_components<engine::MeshRenderer>().size());
    for (auto* child : object->transform().children()) stack.push_back(child->object().ref());
  }
  return count;
}

// A river course of 60 slots along +z, shaped like the game's: water down the middle, banks with
// trees and reeds, coins and traps on the water, the player's duck and a few ducklings.
void build_course(Scene& scene) {
  auto& materials = scene.extension<engine::MaterialLibrary>();
  // The name is the link to the meshes: add_mesh stores the same string in material_name, so a
  // renamed material must be renamed in the add_mesh calls too.
  auto material = [&](const char* name, Color color, const char* shader = "lit",
                      const char* texture = nullptr) {
    engine::Material m;
    m.color = color;
    m.shader = shader;
    if (texture) m.set_texture("_MainTex", engine::TextureRef{texture});
    materials.add(name, m);
  };
  material("water", {0.25f, 0.6f, 0.85f, 1.0f}, "water");
  material("bank", {0.45f, 0.78f, 0.35f, 1.0f});
  material("trunk", {0.55f, 0.38f, 0.22f, 1.0f});
  material("leaves", {0.25f, 0.65f, 0.3f, 1.0f});
  material("reed", {0.55f, 0.7f, 0.3f, 1.0f});
  material("coin", {1.0f, 1.0f, 1.0f, 1.0f}, "lit", "generated:coin");
  material("duck", {1.0f, 1.0f, 1.0f, 1.0f}, "lit", "generated:skin0");
  material("beak", {1.0f, 0.55f, 0.1f, 1.0f});
  material("trap", {0.4f, 0.4f, 0.45f, 1.0f});

  ObjectRef camera = scene.create_object("Main Camera");
  camera->transform().set_position({0.0f, 7.0f, -9.0f});
  camera->transform().look_at({0.0f, 0.0f, 8.0f});
  // The camera stands at z = -9 and the last slot at z = 59 * 5 = 295, about 304 units ahead, so a
  // far plane at 400 keeps the end of the course in range.
  camera->add_component<engine::Camera>().far_clip = 400.0f;
  ObjectRef sun = scene.create_object("Sun");
  sun->transform().look_at(glm::vec3(0.3f, -1.0f, 0.5f));
  sun->add_component<engine::DirectionalLight>();
  scene.create_object("Environment")->add_component<engine::Environment>();

  constexpr float kSlot = 5.0f;
  for (int slot = 0; slot < 60; ++slot) {
    const float z = static_cast<float>(slot) * kSlot;
    add_mesh(scene, "plane", "water", {0.0f, 0.0f, z}, {0.8f, 1.0f, 0.5f});
    // The first three slots also lay water behind the start, at z = -5, -10 and -15, so that the
    // river reaches back past the camera.
    if (slot < 3) add_mesh(scene, "plane", "water", {0.0f, 0.0f, -z - kSlot}, {0.8f, 1.0f, 0.5f});
    for (float side : {-1.0f, 1.0f}) {
      add_mesh(scene, "box", "bank", {side * 6.0f, 0.25f, z}, {4.0f, 0.8f, kSlot});
      if (slot % 2 == 0) {
        add_mesh(scene, "cylinder", "trunk", {side * 6.5f, 1.2f, z + 1.0f}, {0.3f, 0.6f, 0.3f});
        add_mesh(scene, "cone", "leaves", {side * 6.5f, 2.6f, z + 1.0f}, {1.6f, 2.2f, 1.6f});
      }
      if (slot % 4 == 1) add_mesh(scene, "cylinder", "reed", {side * 4.2f, 0.5f, z}, {0.08f, 0.5f, 0.08f});
    }
    // Two slots in three get a coin: a remainder of 0 puts it at x = -0.5 and 1 puts it at x =
    // 0.5, which makes 40 coins over 60 slots.
    if (slot % 3 != 2) {
      ObjectRef coin = add_mesh(scene, "cylinder", "coin", {static_cast<float>(slot % 3) - 0.5f, 0.6f, z},
                                {0.6f, 0.05f, 0.6f});
      // The cylinder is squashed along y into a disc, so a quarter turn about x stands it on edge
      // with its flat side towards the camera.
      coin->transform().set_euler_angles({90.0f, 0.0f, 0.0f});
    }
    // Slots 3, 9, 15 and so on up to 57 match, which gives ten traps.
    if (slot % 6 == 3) add_mesh(scene, "torus", "trap", {1.0f, 0.1f, z + 2.0f}, {1.4f, 1.4f, 1.4f});
  }
  // The first duck is full size at z = 2; the five followers are smaller and trail behind it 1.2
  // apart, down to z = -4. Head and beak are children of the body, so their positions are offsets
  // from it.
  for (int duck = 0; duck < 6; ++duck) {
    ObjectRef body = add_mesh(scene, "sphere", "duck", {0.0f, 0.35f, static_cast<float>(duck) * -1.2f + 2.0f},
                              glm::vec3(duck == 0 ? 1.0f : 0.6f));
    add_mesh(scene, "sphere", "duck", {0.0f, 0.45f, 0.3f}, glm::vec3(0.6f), Color(1.0f), body);
    add_mesh(scene, "cone", "beak", {0.0f, 0.45f, 0.65f}, {0.2f, 0.25f, 0.2f}, Color(1.0f), body)
        ->transform()
        .set_euler_angles({90.0f, 0.0f, 0.0f});
  }
}

// Anchors are fractions of the parent's rectangle. Panel and Flash pass two different corners with
// a zero size and so take their extent from the parent; the other callers pass the same point
// twice and give their size themselves.
ObjectRef add_ui(Scene& scene, const char* name, ObjectRef parent, glm::vec2 anchor_min, glm::vec2 anchor_max,
                 glm::vec2 position, glm::vec2 size) {
  ObjectRef object = scene.create_object(name, parent);
  auto& rect = object->add_component<engine::RectTransform>();
  rect.anchor_min = anchor_min;
  rect.anchor_max = anchor_max;
  rect.anchored_position = position;
  rect.size_delta = size;
  return object;
}

// A hub-like panel: title, coin counter with icon, a row of duck buttons and a big start button.
void build_panel(Scene& scene) {
  ObjectRef canvas = scene.create_object("Canvas");
  canvas->add_component<engine::RectTransform>();
  canvas->add_component<engine::Canvas>();
  ObjectRef panel = add_ui(scene, "Panel", canvas, {0.1f, 0.25f}, {0.9f, 0.75f}, {0, 0}, {0, 0});
  auto& image = panel->add_component<engine::Image>();
  image.color = {1.0f, 1.0f, 1.0f, 0.92f};
  image.corner_radius = 40.0f;
  // The label's box grows with the font, at 1.4 times its size: 96 gives a height of 134.4. The
  // width stays at 700, so a much longer or larger text needs a wider box.
  auto text = [&](const char* content, ObjectRef parent, glm::vec2 position, float size) {
    ObjectRef label =
        add_ui(scene, "Label", parent, {0.5f, 0.5f}, {0.5f, 0.5f}, position, {700, size * 1.4f});
    auto& t = label->add_component<engine::Text>();
    t.text = content;
    t.font_size = size;
  };
  text("Duck Trail", panel, {0, 380}, 96);
  text("Best: 37 ducks", panel, {0, 250}, 56);
  // Hangs from the canvas's top left corner and not from the panel, so its place does not depend
  // on the panel's size.
  ObjectRef coins = add_ui(scene, "Coins", canvas, {0.0f, 1.0f}, {0.0f, 1.0f}, {120, -90}, {90, 90});
  coins->add_component<engine::Image>().texture = engine::TextureRef{"generated:icon_coin"};
  text("1250", coins, {140, 0}, 60);
  // The centres run from x = -300 to 300 in steps of 150; at 130 wide, the buttons leave gaps of
  // 20.
  for (int i = 0; i < 5; ++i) {
    ObjectRef slot = add_ui(scene, "DuckSlot", panel, {0.5f, 0.5f}, {0.5f, 0.5f},
                            {static_cast<float>(i - 2) * 150.0f, 40}, {130, 130});
    auto& s = slot->add_component<engine::Image>();
    s.texture = engine::TextureRef{"generated:icon_duck"};
    s.corner_radius = 20.0f;
  }
  ObjectRef start = add_ui(scene, "StartButton", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -300}, {560, 160});
  auto& button_image = start->add_component<engine::Image>();
  button_image.color = {1.0f, 0.75f, 0.1f, 1.0f};
  button_image.corner_radius = 60.0f;
  text("TAP TO START", start, {0, 0}, 64);
}

// What the effects add at their busiest moment (a lasting trap's splash, a join's ripple, a
// knock's edge flash and the finish's confetti with a few coins in flight, all at once): mesh
// droplets and see-through rings by the duck, and a layer of small UI cards over the panel.
void build_effects(Scene& scene) {
  auto& materials = scene.extension<engine::MaterialLibrary>();
  engine::Material droplet;
  droplet.color = {0.9f, 0.97f, 1.0f, 1.0f};
  droplet.shader = "unlit";
  materials.add("droplet", droplet);
  // Copying the droplet keeps its unlit shader. The colour goes back to white so that it does not
  // tint the ring texture.
  engine::Material ripple = droplet;
  ripple.color = Color(1.0f);
  ripple.set_texture("_MainTex", engine::TextureRef{"generated:fx_ring"});
  materials.add("ripple", ripple);
  ObjectRef world = scene.create_object("EffectParticles");
  // Steps of 2.4 radians, close to the golden angle, scatter the droplets round a circle of radius
  // 1.5 about the first duck without lining them up. The heights cycle through seven levels from
  // 0.5 to 2.3.
  for (int i = 0; i < 40; ++i) {
    const float angle = static_cast<float>(i) * 2.4f;
    add_mesh(scene, "sphere", "droplet",
             {std::cos(angle) * 1.5f, 0.5f + static_cast<float>(i % 7) * 0.3f, 2.0f + std::sin(angle) * 1.5f},
             glm::vec3(0.2f), Color(1.0f), world);
  }
  for (int i = 0; i < 3; ++i)
    add_mesh(scene, "plane", "ripple", {0.0f, 0.47f, 2.0f - static_cast<float>(i)},
             glm::vec3(0.15f + 0.1f * static_cast<float>(i), 1.0f, 0.15f + 0.1f * static_cast<float>(i)),
             Color(1.0f, 1.0f, 1.0f, 0.6f), world);

  // A canvas of its own lets BM_CourseFrameUncapped switch these cards on and off separately from
  // the panel.
  ObjectRef canvas = scene.create_object("EffectsCanvas");
  canvas->add_component<engine::RectTransform>();
  canvas->add_component<engine::Canvas>().sort_order = 5;
  ObjectRef flash = add_ui(scene, "Flash", canvas, {0.0f, 0.0f}, {1.0f, 1.0f}, {0, 0}, {0, 0});
  auto& glow = flash->add_component<engine::Image>();
  glow.texture = engine::TextureRef{"generated:fx_edge_glow"};
  glow.color = {0.95f, 0.04f, 0.04f, 0.6f};
  // Multiplying by 131 and 197, which share no factor with 1080 and 1920, scatters the cards with
  // no repeated x or y and in the same places on every run. Card 10, for example, lands at 1310 %
  // 1080 = 230 and 1970 % 1920 = 50.
  for (int i = 0; i < 90; ++i) {
    ObjectRef piece = add_ui(scene, "Confetti", canvas, {0.0f, 0.0f}, {0.0f, 0.0f},
                             {static_cast<float>((i * 131) % 1080), static_cast<float>((i * 197) % 1920)},
                             {24.0f + static_cast<float>(i % 16), 12.0f + static_cast<float>(i % 7)});
    auto& card = piece->add_component<engine::Image>();
    card.color = {0.3f + 0.07f * static_cast<float>(i % 10), 0.8f, 0.45f, 1.0f};
    card.corner_radius = 3.0f;
  }
  for (int i = 0; i < 4; ++i) {
    ObjectRef coin =
        add_ui(scene, "FlyingCoin", canvas, {0.0f, 0.0f}, {0.0f, 0.0f},
               {200.0f + 150.0f * static_cast<float>(i), 400.0f + 300.0f * static_cast<float>(i)}, {90, 110});
    coin->add_component<engine::Image>().texture = engine::TextureRef{"generated:icon_coin"};
  }
}

// A null window means that opening failed; the scene is then null too and both times stay 0, so
// callers must test window before using the rest.
struct Bench {
  std::unique_ptr<engine::WindowLoop> window;
  std::unique_ptr<Scene> scene;
  double first_frame_seconds = 0.0;
  double first_frame_since_start = 0.0;
};

// Opens the window and builds the scene on the first call, then returns the same object to every
// benchmark. A failed opening is kept as well and not tried again. The object is deliberately not
// deleted, so window and scene are not torn down during static destruction at exit.
Bench& bench() {
  static Bench* made = [] {
    auto* b = new Bench;
    engine::register_engine_components();
    // The clock starts after the components are registered, so first_frame_seconds covers opening
    // the window, building the whole scene and running one frame.
    const auto begin = std::chrono::steady_clock::now();
    engine::WindowOptions options;
    // RENDER_BENCH_MSAA=0 measures without multisampling.
    if (const char* samples = std::getenv("RENDER_BENCH_MSAA")) options.msaa_samples = std::atoi(samples);
    auto opened = engine::WindowLoop::open(options);
    if (!opened) return b;
    b->window = std::move(*opened);
    b->scene = std::make_unique<Scene>();
    b->window->install(*b->scene);
    b->scene->add_system(std::make_unique<engine::UiSystem>(*b->scene));
    build_course(*b->scene);
    build_panel(*b->scene);
    build_effects(*b->scene);
    // Both limits are lifted before the first frame; with either in force, the frame times would
    // show the wait and not the cost of drawing.
    b->scene->clock().set_vsync_count(0);
    b->scene->clock().set_target_frame_rate(-1);
    b->window->run_frame(*b->scene);
    b->first_frame_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    b->first_frame_since_start = seconds_since_process_start();
    return b;
  }();
  return *made;
}

// The loop only triggers bench(), which does its work once. The figures that matter are the
// counters, taken from the times stored there, and they stay the same however often this runs.
void BM_FirstFrame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench().window.get());
  if (!bench().window) {
    state.SkipWithError("no window (run under xvfb-run)");
    return;
  }
  state.counters["open_to_first_frame_ms"] = bench().first_frame_seconds * 1000.0;
  state.counters["process_start_to_first_frame_ms"] = bench().first_frame_since_start * 1000.0;
}
// Registered first so that, in the default order, no other benchmark runs before it and adds to
// the time since process start.
BENCHMARK(BM_FirstFrame)->Iterations(1);

// Argument: 0 the course alone, 1 with the UI panel over it, 2 with the panel and the effects'
// busiest moment as well.
void BM_CourseFrameUncapped(benchmark::State& state) {
  Bench& b = bench();
  if (!b.window) {
    state.SkipWithError("no window (run under xvfb-run)");
    return;
  }
  // The cases share one scene, so each sets all three switches and does not rely on what the
  // previous case left. This needs find to return objects that an earlier case switched off.
  b.scene->find("Canvas")->set_active(state.range(0) != 0);
  b.scene->find("EffectParticles")->set_active(state.range(0) == 2);
  b.scene->find("EffectsCanvas")->set_active(state.range(0) == 2);
  for (auto _ : state) b.window->run_frame(*b.scene);
  // These statistics describe the last frame drawn, not an average over the run.
  const auto& stats = b.scene->system<engine::Renderer>()->last_stats();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["renderers"] = renderer_count(*b.scene);
  state.counters["drawn"] = stats.drawn;
  state.counters["culled"] = stats.culled;
  state.counters["draw_calls"] = stats.draw_calls;
  // The whole scene, panel and effects included, is built before the first case, so this peak does
  // not show what a single case adds.
  state.counters["peak_rss_mb"] = peak_memory_mb();
}
// Wall time is used because llvmpipe rasterizes on threads of its own, whose work the main
// thread's CPU time would miss. The fps counter is divided by the same time: 300 frames in 3 s
// give 100.
BENCHMARK(BM_CourseFrameUncapped)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Writes what the benchmark draws, to look at: RENDER_BENCH_SHOT=path.png
void BM_Screenshot(benchmark::State& state) {
  // The library expects the state to be iterated, so the empty loop satisfies it and the saving
  // stays outside the timing.
  for (auto _ : state) {
  }
  const char* path = std::getenv("RENDER_BENCH_SHOT");
  // The path is tested first, so without the variable this does not open a window. After a full
  // run the picture shows the last case, with panel and effects; run on its own, it shows the
  // frame drawn by bench(), where both are active too.
  if (!path || !bench().window) return;
  if (auto saved = bench().window->window().save_screenshot(path); !saved)
    state.SkipWithError(saved.error().message.c_str());
}
BENCHMARK(BM_Screenshot)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
