// Material sets merged from a list: inline sets and included material files, so the game's
// scene and its template files share one set of materials; bad includes refuse the whole load.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/scene_io/scene_loader.h"

namespace {

const std::string kScenes = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/scenes/";

TEST(SceneMaterials, ListMergesInlineAndIncludedSets) {
  engine::Scene scene;
  auto loaded = engine::load_scene_file(scene, kScenes + "materials_list.json");
  ASSERT_TRUE(loaded) << loaded.error().text();
  auto& library = scene.extension<engine::MaterialLibrary>();
  ASSERT_TRUE(library.find("shared"));
  EXPECT_EQ(library.find("shared")->texture("_MainTex").name, "generated:skin2");
  ASSERT_TRUE(library.find("local"));
  EXPECT_EQ(library.find("local")->color, glm::vec4(0, 0, 1, 1));
}

TEST(SceneMaterials, BadIncludesAreRefusedNamingTheFile) {
  struct Case {
    const char* file;
    const char* fragment;
  };
  const Case cases[] = {
      {"bad/missing_materials_include.json", "cannot open"},
      {"bad/materials_file_without_section.json", "\"materials\" section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::Scene scene;
    auto loaded = engine::load_scene_file(scene, kScenes + c.file);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().text().find(c.fragment), std::string::npos) << loaded.error().text();
    EXPECT_EQ(scene.object_count(), 0u);
  }
}

}  // namespace
