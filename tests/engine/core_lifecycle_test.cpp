// Start rules, activation through parents, template copies and deferred destruction.
#include <gtest/gtest.h>

#include "core_test_components.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"

using engine::ObjectRef;
using engine::Scene;
using engine_test::add_recorder;
using engine_test::journal;
using engine_test::Recorder;

namespace {

// The journal is one static vector shared by every test, while gtest builds a new fixture, and so
// a new scene, for each; CoreTest::SetUp empties the journal first, so a SetUp added here must
// still call it.
class CoreLifecycle : public engine_test::CoreTest {};

TEST_F(CoreLifecycle, StartRunsAtTheNextFrameNotInsideCreation) {
  Recorder& a = add_recorder(scene, "a");
  EXPECT_TRUE(journal().empty()) << "start must not run inside the call that created the component";
  // The recorder reads `tag` when start() runs, so the entry carries the new name; a start run
  // inside add_recorder would have used another tag.
  a.tag = "set-by-creator";  // the creator sets fields before start
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), std::vector<std::string>{"set-by-creator.start"});
  scene.run_headless_frames(3);
  EXPECT_EQ(journal().size(), 1u) << "start runs once in a component's life";
}

TEST_F(CoreLifecycle, StartWaitsUntilEnabledAndActive) {
  struct Case {
    const char* name;
    bool disable_component;
    bool deactivate_parent;
  };
  // Each round blocks the start by one route only. The scene is new each time, but the journal is
  // shared and has to be cleared by hand.
  for (const Case& c : {Case{"disabled component", true, false}, Case{"inactive parent", false, true}}) {
    SCOPED_TRACE(c.name);
    journal().clear();
    Scene local;
    ObjectRef parent = local.create_object("parent");
    Recorder& r = add_recorder(local, "r", parent);
    // With this off, update and fixed_update would journal nothing, and the empty journal below
    // would prove only that start was held back.
    r.record_frames = true;
    if (c.disable_component) r.set_enabled(false);
    if (c.deactivate_parent) parent->set_active(false);
    local.run_headless_frames(3);
    EXPECT_TRUE(journal().empty());
    if (c.disable_component) r.set_enabled(true);
    if (c.deactivate_parent) parent->set_active(true);
    local.run_headless_frames(1);
    ASSERT_FALSE(journal().empty());
    // Only the first entry is compared, because the same frame goes on to journal its frame hooks
    // after the start.
    EXPECT_EQ(journal().front(), "r.start") << "no hook may run before start";
  }
}

// Each recorder sits on its own object, so this order holds across the scene and not just within
// one object's component list.
TEST_F(CoreLifecycle, ComponentsStartInCreationOrder) {
  for (const char* tag : {"first", "second", "third"}) add_recorder(scene, tag);
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"first.start", "second.start", "third.start"}));
}

TEST_F(CoreLifecycle, ActivityFollowsEveryParent) {
  ObjectRef grandparent = scene.create_object("grandparent");
  ObjectRef parent = scene.create_object("parent", grandparent);
  ObjectRef child = scene.create_object("child", parent);
  struct Case {
    bool grandparent, parent, child, expected;
  };
  // Each row sets all three flags, so no row depends on the one before. In {false, true, true} the
  // child is inactive in the hierarchy, yet its own flag must still read true.
  const Case cases[] = {
      {true, true, true, true},   {false, true, true, false},  {true, false, true, false},
      {true, true, false, false}, {false, false, true, false},
  };
  for (const Case& c : cases) {
    grandparent->set_active(c.grandparent);
    parent->set_active(c.parent);
    child->set_active(c.child);
    EXPECT_EQ(child->active_in_hierarchy(), c.expected) << c.grandparent << c.parent << c.child;
    EXPECT_EQ(child->active_self(), c.child);
  }
}

TEST_F(CoreLifecycle, ReparentingUnderAnInactiveObjectDeactivates) {
  ObjectRef hidden = scene.create_object("hidden");
  hidden->set_active(false);
  ObjectRef object = scene.create_object("object");
  // The object's own flag is never touched: its activity changes only because its parent does, and
  // a null parent makes it a root again.
  object->transform().set_parent(&hidden->transform());
  EXPECT_FALSE(object->active_in_hierarchy());
  object->transform().set_parent(nullptr);
  EXPECT_TRUE(object->active_in_hierarchy());
}

TEST_F(CoreLifecycle, TemplateCopyRemapsInternalReferencesOnly) {
  ObjectRef outside = scene.create_object("outside");
  ObjectRef root = scene.create_template("root");
  // The order of creation matters: the copy's children are looked up by index below, the marker as
  // 0 and the hidden one as 1.
  ObjectRef marker = scene.create_template("marker", root);
  ObjectRef hidden_child = scene.create_template("hidden", root);
  hidden_child->set_active(false);
  auto& recorder = root->add_component<Recorder>();
  recorder.tag = "copy";
  recorder.target = marker;
  // One reference of each kind: a child inside the template, an object outside it, and the
  // template's own root, which must become the copy itself.
  recorder.targets = {marker, outside, root};

  ObjectRef copy = scene.instantiate(root, {1, 2, 3}, engine::quat_identity());
  ASSERT_TRUE(copy);
  auto* copied = copy->get_component<Recorder>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->tag, "copy");
  ASSERT_EQ(copy->transform().child_count(), 2u);
  // Found through the hierarchy rather than through the copied field, so the field is checked
  // against an independent answer.
  ObjectRef copied_marker = copy->transform().child(0).object().ref();
  EXPECT_EQ(copied->target, copied_marker) << "a reference inside the template points at the copy";
  ASSERT_EQ(copied->targets.size(), 3u);
  EXPECT_EQ(copied->targets[0], copied_marker);
  EXPECT_EQ(copied->targets[1], outside) << "a reference outside the template stays";
  EXPECT_EQ(copied->targets[2], copy);
  EXPECT_FALSE(copy->is_template());
  EXPECT_FALSE(copy->transform().child(1).object().active_in_hierarchy())
      << "inactive children stay inactive";
  EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));

  // The template's recorder has the same tag, so if it started too, the journal would hold
  // "copy.start" twice.
  scene.run_headless_frames(1);
  EXPECT_EQ(journal(), std::vector<std::string>{"copy.start"}) << "templates never start; their copies do";
}

TEST_F(CoreLifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
  Recorder& doomed = add_recorder(scene, "doomed");
  ObjectRef child = scene.create_object("child", doomed.object().ref());
  ObjectRef doomed_ref = doomed.object().ref();
  // Lets the recorder start first, so that once the journal is cleared only the destroy hook can
  // add to it.
  scene.run_headless_frames(1);
  journal().clear();

  scene.destroy(doomed_ref);
  EXPECT_TRUE(doomed_ref) << "the handle still resolves until the end of the frame";
  scene.run_headless_frames(1);
  EXPECT_FALSE(doomed_ref);
  EXPECT_FALSE(child) << "children go with their parent";
  EXPECT_EQ(journal(), std::vector<std::string>{"doomed.destroy"});

  ObjectRef reused = scene.create_object("reused");
  EXPECT_FALSE(doomed_ref) << "a new object in the same slot does not revive old handles";
  EXPECT_TRUE(reused);
}

TEST_F(CoreLifecycle, DestroyingTwiceOrAnEmptyHandleIsHarmless) {
  ObjectRef object = scene.create_object("object");
  scene.destroy(object);
  // The first request is still pending here and the handle still resolves, so the object is asked
  // for twice before the frame removes it.
  scene.destroy(object);
  scene.destroy(ObjectRef{});
  scene.run_headless_frames(2);
  EXPECT_FALSE(object);
  EXPECT_EQ(scene.object_count(), 0u);
}

TEST_F(CoreLifecycle, OperationsAreCalledByName) {
  Recorder& r = add_recorder(scene, "r");
  // The name is looked up among the operations registered in register_test_components. The call
  // runs at once, without a frame, so the journal holds no "r.start".
  EXPECT_TRUE(r.object().call_operation("Ping"));
  EXPECT_FALSE(r.object().call_operation("NoSuchOperation"));
  EXPECT_EQ(journal(), std::vector<std::string>{"r.Ping"});
}

}  // namespace
