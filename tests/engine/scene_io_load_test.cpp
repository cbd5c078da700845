// Loading scene files: field values of every kind, templates with references inside and outside
// them, instances with overrides, includes relative to the including file, ids and name paths,
// materials and settings, and loaded physics that runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core_test_components.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/math/vector_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/scene_io/scene_loader.h"
#include "scene_io_test_components.h"

using engine::ObjectRef;
using engine::Scene;
using engine_test::Recorder;

namespace {

// Ends in a slash because file names are appended directly. The tests that load JSON from memory
// also pass it to load_scene_json as the directory.
const std::string kFixtures = std::string(DUCKTRAIL_TEST_DATA_DIR) + "/fixtures/scenes/";

// Looks at direct children only and returns the first with that name, or an unset reference if
// there is none, so callers assert on the result before using it. The parent itself must be set,
// since it is dereferenced at once.
ObjectRef child(ObjectRef parent, const std::string& name) {
  for (engine::Transform* c : parent->transform().children())
    if (c->object().name() == name) return c->object().ref();
  return {};
}

// Loads good.json into a new scene for every test, so a test may move objects, run frames or load
// more without affecting the others.
class SceneLoad : public ::testing::Test {
 protected:
  // Types are registered before the load because the file names components by their registered
  // type. The journal is shared by all tests in the process, so it is emptied here. A failed load
  // is a fatal failure in SetUp, and gtest then skips the test body.
  void SetUp() override {
    engine_test::register_test_components();
    scene_io_test::register_components();
    engine_test::journal().clear();
    scene.log().set_echo_to_stderr(false);
    auto loaded = engine::load_scene_file(scene, kFixtures + "good.json");
    ASSERT_TRUE(loaded) << loaded.error().text();
  }
  Scene scene;
};

TEST_F(SceneLoad, ObjectsPlacementAndActivity) {
  ObjectRef player = scene.find("Player");
  ASSERT_TRUE(player);
  EXPECT_TRUE(engine::nearly_equal(player->transform().position(), {1, 2, 3}));
  EXPECT_NEAR(engine::heading_degrees(player->transform().rotation()), 90.0f, 1e-4f);
  ObjectRef panel = child(scene.find("Canvas"), "Panel");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->active_self());
  ObjectRef start = child(panel, "Start");
  ASSERT_TRUE(start);
  // The object is inactive through its parent: Panel is the one switched off.
  EXPECT_FALSE(start->active_in_hierarchy());
  EXPECT_FALSE(start->get_component<Recorder>()->enabled());
  EXPECT_FALSE(scene.find("Duckling1")->is_template());
  EXPECT_FALSE(scene.find("marker")) << "templates are not world objects";
  std::vector<std::string> templates;
  for (ObjectRef t : scene.root_templates()) templates.push_back(t->name());
  // The order matters to other tests, which take root_templates()[0] to be Duckling.
  EXPECT_EQ(templates, (std::vector<std::string>{"Duckling", "marker"}));
}

TEST_F(SceneLoad, FieldValuesOfEveryKind) {
  // AllFields starts with values unlike those in the file, so each check shows that the loader
  // wrote the field. The exception is untouched, which must still hold its initial 42.
  auto* all = scene.find("Player")->get_component<scene_io_test::AllFields>();
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->flag);
  EXPECT_EQ(all->count, -4);
  EXPECT_FLOAT_EQ(all->speed, 0.5f);
  EXPECT_EQ(all->label, "quack");
  // The member starts as "default", so an empty optional proves that null was applied and not
  // merely skipped.
  EXPECT_FALSE(all->nickname.has_value()) << "null unsets an optional string";
  EXPECT_EQ(all->offset, glm::vec2(1, 2));
  EXPECT_EQ(all->direction, glm::vec3(0, 0, 1));
  EXPECT_EQ(all->tint, glm::vec4(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(all->texture.name, "generated:coin");
  EXPECT_EQ(all->untouched, 42) << "fields the file does not name keep their defaults";
  ObjectRef start = child(child(scene.find("Canvas"), "Panel"), "Start");
  EXPECT_EQ(all->friend_object, start) << "reference by name path";
  ASSERT_EQ(all->friends.size(), 2u);
  EXPECT_EQ(all->friends[0], start) << "reference by id";
  EXPECT_TRUE(all->friends[1].is_unset());
  // The reference runs the other way too: Player points to Start and Start back to Player, so
  // neither order of creation alone could satisfy both.
  EXPECT_EQ(start->get_component<Recorder>()->target, scene.find("Player"));

  auto* body = scene.find("Player")->get_component<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->mass, 2.5f);
  EXPECT_TRUE(body->freeze_rotation_y);
  EXPECT_FALSE(body->freeze_rotation_x);
  auto* box = scene.find("Player")->get_component<engine::BoxCollider>();
  EXPECT_EQ(box->size, glm::vec3(0.6f, 0.6f, 0.9f));
  EXPECT_EQ(box->center, glm::vec3(0, 0.1f, 0));
}

// Compares two instances of one template. Duckling1 overrides its placement and one number, the
// other only its target, and whatever an instance does not override must match the template.
TEST_F(SceneLoad, InstancesCopyTheTemplateWithReferencesRemappedAndOverrides) {
  ObjectRef template_root = scene.root_templates()[0];
  ObjectRef copy = scene.find("Duckling1");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(engine::nearly_equal(copy->transform().position(), {0, 0, 5})) << "placement override";
  EXPECT_EQ(copy->transform().local_scale(), glm::vec3(2)) << "the rest from the template";
  auto* recorder = copy->get_component<Recorder>();
  EXPECT_EQ(recorder->tag, "duckling");
  EXPECT_EQ(recorder->number, 7) << "component override";
  ObjectRef body = child(copy, "Body");
  ASSERT_TRUE(body);
  EXPECT_EQ(recorder->target, body) << "a reference inside the template points inside the copy";
  ASSERT_EQ(recorder->targets.size(), 2u);
  EXPECT_EQ(recorder->targets[0], child(body, "Beak"));
  EXPECT_EQ(recorder->targets[1], scene.find("Player")) << "a reference outside the template stays";
  // Remapping must write to the copy alone. If it changed the template, later instances would
  // point into the first one.
  EXPECT_EQ(template_root->get_component<Recorder>()->target, child(template_root, "Body"))
      << "the template keeps its own references";
  EXPECT_FLOAT_EQ(copy->get_component<engine::SphereCollider>()->radius, 0.25f);

  // The second instance keeps the template's name and numbers, overriding only its target.
  ObjectRef second;
  // This instance has no name of its own and so carries the template's; the search goes through
  // the world's root objects to get the instance and not the template.
  for (ObjectRef root : scene.root_objects())
    if (root->name() == "Duckling") second = root;
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get_component<Recorder>()->number, 1);
  EXPECT_EQ(second->get_component<Recorder>()->target, scene.find("Player"));
  // LoadedComponentsStartAndCollide relies on this position when it sends the player along the z
  // axis.
  EXPECT_TRUE(engine::nearly_equal(second->transform().position(), {0, 0.5f, 0}));
}

TEST_F(SceneLoad, IncludesAreRelativeToTheIncludingFile) {
  ObjectRef pole = scene.find("Flagpole");
  ASSERT_TRUE(pole);
  ObjectRef flag = child(pole, "Flag");
  ASSERT_TRUE(flag) << "templates/marker.json includes parts/flag.json and renames it";
  EXPECT_EQ(flag->get_component<Recorder>()->tag, "flag");
  EXPECT_TRUE(engine::nearly_equal(flag->transform().position(), {3, 1, 0}));
  // The reference was written for the template, yet it must lead to the flag below this pole.
  EXPECT_EQ(pole->get_component<Recorder>()->target, flag);
}

TEST_F(SceneLoad, MaterialsAndSettings) {
  auto& library = scene.extension<engine::MaterialLibrary>();
  auto duck = library.find("duck_body");
  ASSERT_TRUE(duck);
  EXPECT_EQ(duck->color, glm::vec4(1, 0.9f, 0.2f, 1));
  EXPECT_EQ(duck->texture("_MainTex").name, "generated:skin3");
  ASSERT_TRUE(library.find("pond"));
  EXPECT_EQ(library.find("pond")->shader, "water");
  EXPECT_FLOAT_EQ(scene.clock().fixed_delta_time(), 0.025f);
  // Equal seeds give equal sequences, so matching first draws show that the seed 99 was applied
  // and that loading drew no number afterwards.
  engine::Random expected(99);
  EXPECT_EQ(scene.random().next_u64(), expected.next_u64());
}

TEST_F(SceneLoad, LoadedComponentsStartAndCollide) {
  // A duckling's trigger sits at the origin (second instance); send the loaded body through it.
  ObjectRef player = scene.find("Player");
  // The body starts at z -2 and moves at 5 units a second. At 45 frames a second, 40 frames are
  // about 0.89 s or 4.4 units, so it ends near z 2.4: past the trigger at z 0 but short of
  // Duckling1 at z 5. That is why exactly one entry is expected.
  player->transform().set_position({0, 0.5f, -2});
  player->get_component<engine::Rigidbody>()->set_velocity({0, 0, 5});
  // Cleared after the load, so a start line found below must come from the frames run here:
  // components start when the scene runs, not while it loads.
  engine_test::journal().clear();
  scene.run_headless_frames(40);
  const auto& lines = engine_test::journal();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "duckling.start"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "start.start"), lines.end())
      << "a disabled component below an inactive parent does not start";
  EXPECT_EQ(player->get_component<scene_io_test::AllFields>()->entries, 1);
}

TEST_F(SceneLoad, InstanceOfATemplateLoadedBefore) {
  // This document has no templates of its own. Duckling and Player both come from good.json, which
  // SetUp loaded, so names must be looked up in the scene as well as in the document.
  const nlohmann::json second = nlohmann::json::parse(R"({
    "objects": [{"instance": "Duckling", "name": "Late", "position": [9, 0, 0]},
                {"name": "Watcher", "components": [{"type": "test_recorder", "target": {"ref": "Player"}}]}]})");
  auto loaded = engine::load_scene_json(scene, second, kFixtures);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ObjectRef late = scene.find("Late");
  ASSERT_TRUE(late);
  // The template's inner reference must lead to the new copy's Body, as it does for instances made
  // in the first load.
  EXPECT_EQ(late->get_component<Recorder>()->target, child(late, "Body"));
  EXPECT_EQ(late->get_component<Recorder>()->targets[1], scene.find("Player"));
  EXPECT_EQ(scene.find("Watcher")->get_component<Recorder>()->target, scene.find("Player"))
      << "a name path may point at an object loaded before";
}

// The dump is parsed back as JSON, so the checks concern its content and not its spacing.
TEST_F(SceneLoad, DumpNamesEveryWorldObjectWithItsFields) {
  const nlohmann::json dump = nlohmann::json::parse(engine::dump_scene_state(scene));
  std::vector<std::string> paths;
  for (const auto& object : dump["objects"]) paths.push_back(object["path"]);
  // Parents come before their children and roots keep the order of the file. Templates are left
  // out; the Duckling here is the second instance. The indices used below depend on this order: 0
  // is Player, 2 is Canvas/Panel and 3 is Canvas/Panel/Start.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"Player", "Canvas", "Canvas/Panel", "Canvas/Panel/Start", "Duckling1",
                                      "Duckling1/Body", "Duckling1/Body/Beak", "Duckling", "Duckling/Body",
                                      "Duckling/Body/Beak", "Flagpole", "Flagpole/Flag"}));
  const auto& player = dump["objects"][0];
  EXPECT_EQ(player["position"], nlohmann::json::parse("[1, 2, 3]"));
  EXPECT_EQ(player["components"][0]["type"], "Rigidbody");
  EXPECT_EQ(player["components"][0]["mass"], 2.5);
  // The field is a float, and 0.1f widened to double is about 0.100000001, which would not equal
  // the parsed 0.1. The dump must therefore write the shortest text that reads back as the same
  // float.
  EXPECT_EQ(player["components"][1]["center"], nlohmann::json::parse("[0, 0.1, 0]"))
      << "floats in short form";
  // References are written as name paths, the same form a scene file accepts.
  EXPECT_EQ(player["components"][2]["friend"]["ref"], "Canvas/Panel/Start");
  EXPECT_EQ(dump["objects"][3]["components"][0]["enabled"], false);
  EXPECT_EQ(dump["objects"][2]["active"], false);
}

}  // namespace

namespace {

// Cart holds two instances of Wheel, so a reference may have to be remapped twice: from Wheel into
// its copy inside Cart, then from Cart into the copy in the world.
TEST(SceneLoadNested, InstancesInsideTemplatesRemapThroughEveryLevel) {
  engine_test::register_test_components();
  Scene scene;
  scene.log().set_echo_to_stderr(false);
  // Cart/Front/Hub exists only once Wheel has been expanded inside Cart, so a reference can be
  // resolved only after the nested instances are built. Back overrides just the target and must
  // keep the tag "wheel".
  const nlohmann::json document = nlohmann::json::parse(R"({
    "templates": [
      {"name": "Wheel", "components": [{"type": "test_recorder", "tag": "wheel", "target": {"ref": "Wheel/Hub"}}],
       "children": [{"name": "Hub"}]},
      {"name": "Cart",
       "components": [{"type": "test_recorder", "tag": "cart", "targets": [{"ref": "Cart/Front/Hub"}, {"ref": "Cart/Back"}]}],
       "children": [{"instance": "Wheel", "name": "Front"},
                    {"instance": "Wheel", "name": "Back", "components": [{"type": "test_recorder", "target": {"ref": "Cart/Front"}}]}]}
    ],
    "objects": [{"instance": "Cart", "name": "MyCart", "position": [0, 0, 4]}]})");
  auto loaded = engine::load_scene_json(scene, document, kFixtures);
  ASSERT_TRUE(loaded) << loaded.error().text();

  // Run on both carts, so loading and copying at run time are held to the same result. A failed
  // ASSERT leaves only this lambda; the test goes on after the call.
  auto check = [](ObjectRef cart) {
    ObjectRef front = child(cart, "Front");
    ObjectRef back = child(cart, "Back");
    ASSERT_TRUE(front && back);
    EXPECT_EQ(front->get_component<Recorder>()->target, child(front, "Hub"));
    EXPECT_EQ(back->get_component<Recorder>()->target, front)
        << "an override inside a template is remapped too";
    EXPECT_EQ(back->get_component<Recorder>()->tag, "wheel");
    EXPECT_EQ(cart->get_component<Recorder>()->targets, (std::vector<ObjectRef>{child(front, "Hub"), back}));
  };
  SCOPED_TRACE("loaded instance");
  check(scene.find("MyCart"));
  // Templates keep the order of the document: Wheel is 0 and Cart is 1.
  ObjectRef cart_template = scene.root_templates()[1];
  ASSERT_EQ(cart_template->name(), "Cart");
  EXPECT_TRUE(child(cart_template, "Front")->is_template()) << "a template's own parts stay templates";
  // The earlier trace is still in scope, so a failure from here on prints both messages.
  SCOPED_TRACE("copy made at run time");
  check(scene.instantiate(cart_template));
}

}  // namespace
