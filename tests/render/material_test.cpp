// Materials shared through the scene's library and the renderer's own copy on first write;
// which renderers the scene's render list holds (world objects yes, templates no, destroyed
// ones dropped). Headless: no GL context.
#include "engine/render/material.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_world.h"

using engine::Material;
using engine::MaterialLibrary;
using engine::MeshRenderer;
using engine::ObjectRef;
using engine::Scene;
using engine::TextureRef;

namespace {

// Every test gets a fresh Scene, and with it a fresh MaterialLibrary holding only duck_body, so a
// test can replace or add library materials without affecting the next one.
class MaterialCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::register_render_components();
    Material duck;
    duck.color = {1.0f, 0.9f, 0.2f, 1.0f};
    duck.set_texture("_MainTex", TextureRef{"generated:skin0"});
    scene.extension<MaterialLibrary>().add("duck_body", duck);
  }
  // The renderer is tied to its material only by name, and nothing is looked up until a test calls
  // shared_material() or material(). The scene owns the object, so the returned reference outlives
  // the local handle.
  MeshRenderer& add_duck(const char* name) {
    ObjectRef object = scene.create_object(name);
    auto& renderer = object->add_component<MeshRenderer>();
    renderer.mesh = "sphere";
    renderer.material_name = "duck_body";
    return renderer;
  }
  Scene scene;
};

TEST_F(MaterialCopy, WritingOneRendererLeavesTheSharedMaterialAndOthersAlone) {
  MeshRenderer& a = add_duck("a");
  MeshRenderer& b = add_duck("b");
  // Addresses are compared, not values: two separate copies with equal colours would pass a value
  // check but are not sharing.
  ASSERT_EQ(&a.shared_material(), &b.shared_material()) << "both start on the library's material";
  EXPECT_FALSE(a.has_own_material());

  // The first material() call makes the copy and the second must return that same one. If each
  // call copied from the library again, the colour write would land on a new copy and skin3 would
  // be lost.
  a.material().set_texture("_MainTex", TextureRef{"generated:skin3"});
  a.material().set_color({0.0f, 0.0f, 1.0f, 1.0f});

  EXPECT_TRUE(a.has_own_material());
  EXPECT_FALSE(b.has_own_material());
  EXPECT_EQ(a.shared_material().texture("_MainTex").name, "generated:skin3");
  EXPECT_EQ(a.shared_material().color, glm::vec4(0, 0, 1, 1)) << "second write goes to the same copy";
  EXPECT_EQ(b.shared_material().texture("_MainTex").name, "generated:skin0");
  EXPECT_EQ(b.shared_material().color, glm::vec4(1.0f, 0.9f, 0.2f, 1.0f));
  auto library_copy = scene.extension<MaterialLibrary>().find("duck_body");
  ASSERT_TRUE(library_copy);
  EXPECT_EQ(library_copy->texture("_MainTex").name, "generated:skin0");
  EXPECT_EQ(&b.shared_material(), library_copy.get());
}

TEST_F(MaterialCopy, OwnCopyStartsFromTheSharedValues) {
  MeshRenderer& a = add_duck("a");
  Material& own = a.material();
  EXPECT_EQ(own.color, glm::vec4(1.0f, 0.9f, 0.2f, 1.0f));
  EXPECT_EQ(own.texture("_MainTex").name, "generated:skin0");
  EXPECT_EQ(own.shader, "lit");
  EXPECT_EQ(&a.material(), &own) << "the copy is made once";
}

TEST_F(MaterialCopy, UnknownOrEmptyNameDrawsPlainWhite) {
  for (const char* name : {"", "no_such_material"}) {
    SCOPED_TRACE(name);
    MeshRenderer& r = add_duck("r");
    // The name is overwritten before the first lookup, so duck_body is never resolved for this
    // renderer and the white result comes from the fallback alone.
    r.material_name = name;
    EXPECT_EQ(r.shared_material().color, glm::vec4(1.0f));
    EXPECT_EQ(r.shared_material().shader, "lit");
    EXPECT_TRUE(r.shared_material().texture("_MainTex").empty());
  }
}

TEST_F(MaterialCopy, RenameAndLibraryChangesAreSeenUntilTheRendererOwnsACopy) {
  MeshRenderer& a = add_duck("a");
  MeshRenderer& b = add_duck("b");
  // Reading the colour here makes the renderer resolve duck_body before the rename, so the later
  // check would catch a stale cached lookup.
  EXPECT_EQ(a.shared_material().color.b, 0.2f);
  Material water;
  water.shader = "water";
  scene.extension<MaterialLibrary>().add("water", water);
  a.material_name = "water";
  EXPECT_EQ(a.shared_material().shader, "water") << "a renamed material is looked up again";

  // Called only for its effect, and it must come before the library entry is replaced: the copy
  // then holds the old yellow, which the last check expects.
  b.material();  // b owns a copy of duck_body from here on
  Material greener;
  greener.color = {0, 1, 0, 1};
  scene.extension<MaterialLibrary>().add("duck_body", greener);
  MeshRenderer& c = add_duck("c");
  EXPECT_EQ(c.shared_material().color, glm::vec4(0, 1, 0, 1)) << "replaced in the library";
  EXPECT_EQ(b.shared_material().color, glm::vec4(1.0f, 0.9f, 0.2f, 1.0f)) << "own copy unaffected";
}

TEST_F(MaterialCopy, SetTextureReplacesByPropertyName) {
  // Three writes to two property names leave two entries: c.png takes the place of a.png, and
  // _Detail keeps its own.
  Material m;
  m.set_texture("_MainTex", TextureRef{"a.png"});
  m.set_texture("_Detail", TextureRef{"b.png"});
  m.set_texture("_MainTex", TextureRef{"c.png"});
  EXPECT_EQ(m.textures.size(), 2u);
  EXPECT_EQ(m.texture("_MainTex").name, "c.png");
  EXPECT_TRUE(m.texture("_Missing").empty());
}

TEST(RenderWorld, HoldsWorldRenderersNotTemplatesAndDropsDestroyedOnes) {
  engine::register_render_components();
  Scene scene;
  ObjectRef templ = scene.create_template("duckling");
  templ->add_component<MeshRenderer>().mesh = "sphere";
  ObjectRef keeper = scene.create_object("keeper");
  keeper->add_component<MeshRenderer>();
  // The list is first fetched after both renderers were added, yet must already hold the keeper's.
  auto& world = scene.extension<engine::RenderWorld>();
  ASSERT_EQ(world.renderers.size(), 1u) << "a template never draws";

  ObjectRef copy = scene.instantiate(templ, {1, 0, 0}, glm::quat(1, 0, 0, 0));
  ASSERT_EQ(world.renderers.size(), 2u);
  // Index 1 is the copy because the keeper was added first. The keeper's mesh was never set, so
  // sphere can only come from the template.
  EXPECT_EQ(world.renderers[1].component->mesh, "sphere") << "the copy's fields come from the template";
  EXPECT_EQ(world.renderers[1].component, copy->get_component<MeshRenderer>());

  scene.destroy(copy);
  scene.run_headless_frames(1);
  // The size is checked only after the destroy, a frame and this explicit prune, since the list
  // may hold dead entries for a while.
  world.prune();
  ASSERT_EQ(world.renderers.size(), 1u);
  EXPECT_EQ(world.renderers[0].object, keeper);
}

// A scene that is never drawn (headless runs, one course after another) does not keep an entry
// for every renderer it ever made: the list stays within about twice the live renderers.
TEST(RenderWorld, StaysBoundedWithoutDrawing) {
  engine::register_render_components();
  Scene scene;
  auto& world = scene.extension<engine::RenderWorld>();
  // 100 courses of 50 make 5,000 renderers, and prune() is never called here, so the list has to
  // shed dead entries by itself. Twice the 50 live ones is 100, and the limit of 128 leaves some
  // slack.
  for (int course = 0; course < 100; ++course) {
    std::vector<ObjectRef> made;
    for (int i = 0; i < 50; ++i) {
      made.push_back(scene.create_object("piece"));
      made.back()->add_component<MeshRenderer>();
    }
    for (ObjectRef& object : made) scene.destroy(object);
    scene.run_headless_frames(1);
  }
  EXPECT_LE(world.renderers.size(), 128u) << "5,000 renderers made, 50 alive at most";
}

}  // namespace
