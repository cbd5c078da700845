// Engine costs at the size of a 60-slot course (support/game/engine_course.h): one frame of hooks without a
// fixed step, instantiating 300 template copies with their start hooks, and the course's peak
// memory. The fixed step itself is physics_step_bench's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/math/rotation.h"
#include "support/game/engine_course.h"

namespace {

// Counts its start, as every course object's start hook runs once.
class Starter : public engine::Component {
 public:
  int32_t started = 0;
  void start() override { ++started; }
};

using Course = game_test::EngineCourse;

void BM_FrameHooksOnly(benchmark::State& state) {
  Course course;
  // A frame with no fixed step: input, tasks, starts, frame hooks, schedules, destroys.
  for (auto _ : state) course.scene.run_frame(0.0f);
}
BENCHMARK(BM_FrameHooksOnly)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Instantiate300(benchmark::State& state) {
  engine::register_engine_components();
  auto& registry = engine::ComponentRegistry::instance();
  if (!registry.find("bench_starter")) registry.add<Starter>("bench_starter");
  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  // A trap-slot-like template: a root with five child markers, a trigger and a start hook.
  auto slot = scene.create_template("slot");
  slot->add_component<Starter>();
  auto& trigger = slot->add_component<engine::BoxCollider>();
  trigger.is_trigger = true;
  for (int i = 0; i < 5; ++i) scene.create_template("marker", slot);
  for (auto _ : state) {
    std::vector<engine::ObjectRef> copies;
    copies.reserve(300);
    for (int i = 0; i < 300; ++i)
      copies.push_back(scene.instantiate(slot, {0, 0.5f, static_cast<float>(i)}, engine::quat_identity()));
    scene.run_frame(0.0f);  // runs the 300 start hooks
    state.PauseTiming();
    for (auto& copy : copies) scene.destroy(copy);
    // With one fixed step, as a game frame has: the physics world drops the removed colliders'
    // slots only when it steps, and without one its list (scanned by every removal) would grow
    // by 300 slots an iteration, making the untimed part slower and slower.
    scene.run_frame(0.02f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Instantiate300)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeakMemoryOfCourse(benchmark::State& state) {
  for (auto _ : state) {
    Course course;
    course.scene.run_headless_frames(45);
    benchmark::DoNotOptimize(course.scene.object_count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(BM_PeakMemoryOfCourse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
