// libFuzzer harness of the scene-file loader: the input is a scene document's JSON text, loaded
// into a fresh scene with the engine's, the game's and a field-of-every-kind test component
// registered, includes resolved against the game's templates folder. Text that is not JSON may
// be refused by the JSON parser; the loader itself must never crash or leak, a refused load
// must leave the scene empty, and a loaded scene must dump as valid JSON.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_io/scene_loader.h"
#include "game/game_components.h"
#include "scene_io_test_components.h"

namespace {

// The loader reports a refusal either as an optional error or as a Result; both read here.
[[maybe_unused]] bool refused(const std::optional<engine::SceneLoadError>& error) {
  return error.has_value();
}
template <class Outcome>
bool refused(const Outcome& outcome) {
  return !outcome.ok();
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "scene_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);  // one warning per refused load otherwise
  engine::register_engine_components();
  game::register_game_components();
  scene_io_test::register_components();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/true,
                                     /*ignore_comments=*/true);
  } catch (const nlohmann::json::exception&) {  // bad JSON, or a number beyond a double
    return 0;
  }

  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  const size_t objects_before = scene.object_count();
  const auto outcome = engine::load_scene_json(scene, document, DUCKTRAIL_FUZZ_TEMPLATES_DIR);
  if (refused(outcome)) {
    if (scene.object_count() != objects_before || !scene.root_templates().empty())
      fault("a refused load changed the scene");
    return 0;
  }
  const std::string state = engine::dump_scene_state(scene);
  if (!nlohmann::json::accept(state)) fault("the loaded scene's state dump is not valid JSON");
  return 0;
}
