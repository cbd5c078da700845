// Refused scene files: each bad file gives one error naming the file, the object path and the
// field, and leaves the scene exactly as it was (no objects, materials or settings from it).
#include <gtest/gtest.h>

#include "core_test_components.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/scene_io/scene_loader.h"
#include "scene_io_test_components.h"

namespace {

// The trailing slash is needed, because file names are appended to this string without a
// separator.
const std::string kBad = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/scenes/bad/";

struct Case {
  const char* file;
  const char* error_file;  // the file the error names (an included one), relative to bad/
  // Empty for errors that concern a whole file, such as bad JSON. It is compared exactly, except
  // for instance_cycle.json, where the test asks only for some path.
  const char* path;        // the object path the error names
  // Each must occur somewhere in the error text; their order is not checked.
  std::vector<std::string> fragments;
};

// Every case loads into its own scene that already holds one object, then checks the error first
// and the untouched scene second. Both component sets must be registered beforehand, or the files
// would fail with an unknown component type in place of the fault they are meant to show.
TEST(SceneLoadErrors, BadFilesAreRefusedWithAClearErrorAndChangeNothing) {
  engine_test::register_test_components();
  scene_io_test::register_components();
  // The first two columns differ when the fault lies in an included file: loading
  // include_cycle.json reports sub/cycle_c.json, the file whose include closes the loop.
  const Case cases[] = {
      {"broken_json.json", "broken_json.json", "", {"bad JSON", "line 1"}},
      {"number_overflow.json", "number_overflow.json", "", {"bad JSON", "1e400"}},
      {"unknown_component.json",
       "unknown_component.json",
       "Canvas/Panel",
       {"unknown component type \"NoSuchThing\""}},
      {"unknown_field.json",
       "unknown_field.json",
       "A",
       {"component \"test_recorder\"", "unknown field \"tagg\""}},
      {"wrong_type.json",
       "wrong_type.json",
       "A/B",
       {"field \"number\"", "expected a whole number", "\"three\""}},
      {"fractional_integer.json", "fractional_integer.json", "A", {"field \"number\"", "2.5"}},
      {"short_position.json", "short_position.json", "A", {"field \"position\"", "3 numbers"}},
      {"ref_as_string.json", "ref_as_string.json", "A", {"field \"target\"", "{\"ref\""}},
      {"dangling_ref.json",
       "dangling_ref.json",
       "A",
       {"field \"target\"", "reference to nothing", "Nobody/Here"}},
      {"dangling_ref_in_list.json", "dangling_ref_in_list.json", "A", {"field \"targets\"", "\"Missing\""}},
      {"missing_include.json", "missing_include.json", "", {"include \"nope.json\"", "cannot open"}},
      {"include_cycle.json", "sub/cycle_c.json", "B/C", {"include \"cycle_b.json\"", "includes itself"}},
      {"bad_json_in_include.json", "sub/broken.json", "", {"bad JSON"}},
      {"number_overflow_in_include.json", "sub/number_overflow.json", "", {"bad JSON", "1e400"}},
      {"unknown_template.json", "unknown_template.json", "Spooky", {"unknown template \"Ghost\""}},
      {"instance_cycle.json", "instance_cycle.json", "", {"circle"}},
      {"duplicate_id.json", "duplicate_id.json", "B", {"duplicate id \"dup\"", "also used by A"}},
      {"unknown_key.json", "unknown_key.json", "A", {"unknown key \"colour\""}},
      {"bad_material.json", "bad_material.json", "materials/duck", {"field \"shader\"", "glossy"}},
      {"bad_settings.json", "bad_settings.json", "settings", {"fixed_delta_time"}},
      {"error_in_template.json",
       "error_in_template.json",
       "Slot/Marker",
       {"component \"SphereCollider\" field \"radius\"", "expected a number"}},
      {"bad_override.json", "bad_override.json", "S1", {"field \"target\"", "\"Nowhere\""}},
      {"no_such_file.json", "no_such_file.json", "", {"cannot open"}},
      {"materials_include_cycle.json",
       "sub/materials_loop.json",
       "materials",
       {"include \"materials_loop.json\"", "includes itself"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new scene for each case keeps anything left by one load from affecting the checks of the
    // next.
    engine::Scene scene;
    scene.log().set_echo_to_stderr(false);
    // With one object present beforehand, a count of 1 after the refusal shows that nothing was
    // added and that the existing object was not removed.
    scene.create_object("already_here");
    auto loaded = engine::load_scene_file(scene, kBad + c.file);
    ASSERT_FALSE(loaded);
    // Points into loaded, so it is valid only while loaded lives, here to the end of the loop
    // body.
    const engine::SceneLoadError* error = &loaded.error();
    // Both sides are normalised as text, without touching the disk, so a path built through an
    // include, such as bad/sub/../x.json, equals bad/x.json.
    EXPECT_EQ(std::filesystem::path(error->file).lexically_normal(),
              std::filesystem::path(kBad + c.error_file).lexically_normal());
    // Any instance in the circle may be the one reported, so this case accepts every path that is
    // not empty.
    if (std::string(c.path).empty() && std::string(c.file) == "instance_cycle.json") {
      EXPECT_FALSE(error->path.empty()) << "names the instance in the circle";
    } else {
      EXPECT_EQ(error->path, c.path);
    }
    for (const std::string& fragment : c.fragments)
      EXPECT_NE(error->text().find(fragment), std::string::npos) << error->text();
    EXPECT_NE(error->text().find(error->file), std::string::npos) << "the text names the file";

    EXPECT_EQ(scene.object_count(), 1u) << "nothing is added";
    EXPECT_TRUE(scene.root_templates().empty());
    // 0.02 is the step of a scene that had no settings loaded.
    EXPECT_FLOAT_EQ(scene.clock().fixed_delta_time(), 0.02f) << "settings are not applied";
    EXPECT_FALSE(scene.extension<engine::MaterialLibrary>().find("leftover"));
    // The material that bad_material.json gets wrong; it must not stay behind half read.
    EXPECT_FALSE(scene.extension<engine::MaterialLibrary>().find("duck"));
    scene.run_headless_frames(3);  // nothing half-registered runs or collides
  }
}

// The parts are joined with a colon and a space. An empty path is left out together with its
// separator, giving "a.json: bad JSON" and not "a.json: : bad JSON".
TEST(SceneLoadErrors, ErrorTextJoinsFilePathAndMessage) {
  const struct {
    engine::SceneLoadError error;
    const char* text;
  } cases[] = {
      {{"a.json", "Canvas/Button", "component \"Button\" field \"target\": reference to nothing: \"X\""},
       "a.json: Canvas/Button: component \"Button\" field \"target\": reference to nothing: \"X\""},
      {{"a.json", "", "bad JSON"}, "a.json: bad JSON"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

}  // namespace
