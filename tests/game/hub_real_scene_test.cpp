// The game's own scene file with the hub in it: every reference the hub needs is there (the start
// reports no mistake), the first course is laid out behind the main panel, the login goes out,
// and a new account enters the tutorial run; the name field takes what the server takes, 25
// UTF-16 code units (a character above U+FFFF counts two). Services are the unit-test fakes.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/input_field.h"
#include "game/gamemanager.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"
#include "support/game/fake_services.h"
#include "support/repeated_text.h"

namespace game {

namespace {

using test::repeated;

// Loads the shipped scene file into a headless scene with fake services and checks the hub and the
// name field as the game would use them. The fixture only attaches a log sink; each test loads the
// scene itself, so the sink is in place before anything in the scene can log. From there a test
// advances by turns: it runs a frame, answers the request that frame produced, and runs another
// frame for the hub to act on the answer.
class HubRealScene : public ::testing::Test, public game_test::FakeServiceScene {
 protected:
  HubRealScene() : FakeServiceScene(7, "real-scene-device-0001") {}
  void SetUp() override {
    // Keeps the last 64 messages; older ones are dropped.
    sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    spdlog::default_logger()->sinks().push_back(sink);
  }
  void TearDown() override {
    // The default logger is shared by the whole process, so this test's sink has to come out again
    // or it would go on collecting messages from later tests. Only this sink is removed; others
    // stay.
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  }
  gamemanager* find_hub() {
    for (const engine::ObjectRef& root : scene.root_objects()) {
      if (auto* hub = find_in(*root)) return hub;
    }
    return nullptr;
  }
  // Depth first, the object itself before its children, so the hub is found at whatever depth the
  // scene file puts it.
  static gamemanager* find_in(engine::GameObject& object) {
    if (auto* hub = object.get_component<gamemanager>()) return hub;
    for (engine::Transform* child : object.transform().children())
      if (auto* hub = find_in(child->object())) return hub;
    return nullptr;
  }

  // A failed assertion here returns from this helper only, so the caller has to check
  // HasFatalFailure() before using the scene.
  void load() {
    const auto loaded =
        engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
    ASSERT_TRUE(loaded) << loaded.error().text();
  }

  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
};

TEST_F(HubRealScene, StartsCompleteAndANewAccountEntersTheTutorial) {
  const auto loaded =
      engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
  ASSERT_TRUE(loaded) << loaded.error().text();
  gamemanager* hub = find_hub();
  ASSERT_NE(hub, nullptr);

  scene.run_headless_frames(1);
  // The hub's start has run in the frame above; a line containing this text would be its report of
  // a missing reference.
  for (const auto& line : sink->last_formatted())
    EXPECT_EQ(line.find("gamemanager on"), std::string::npos) << line;

  // The whole list is compared, so a second request sent before the login is answered would fail
  // too.
  EXPECT_EQ(backend.kinds(), std::vector<std::string>{"login/device"});
  EXPECT_TRUE(hub->mainpanel_UI->active_self());
  EXPECT_FALSE(hub->touchmanager->active_self());
  const auto& course = hub->spawner->get_component<spawner>()->allprefabs;
  // Counts only the pieces that carry a trapattached; empty references and other course pieces are
  // passed over.
  EXPECT_EQ(std::count_if(course.begin(), course.end(),
                          [](auto& p) { return p && p->template get_component<trapattached>() != nullptr; }),
            30);

  // The inventory request does not exist until the hub has handled this answer, so a frame must
  // run before it can be looked up and answered.
  backend.succeed(backend.last("login/device").index, platform::LoginResult{"new", true});
  scene.run_headless_frames(1);
  backend.succeed(backend.last("inventory").index, platform::Inventory{});
  scene.run_headless_frames(1);
  EXPECT_FALSE(hub->mainpanel_UI->active_self());
  EXPECT_TRUE(hub->touchmanager->active_self());
  EXPECT_TRUE(hub->touchmanager->get_component<touchmanager>()->tutorialmode);
  EXPECT_FALSE(hub->player->get_component<player>()->enabled()) << "she waits for the first touch";
}

TEST_F(HubRealScene, NameFieldStopsAtTwentyFiveCodeUnitsAsTheServerCounts) {
  load();
  if (HasFatalFailure()) return;
  engine::ObjectRef field_object = scene.find("NameField");
  ASSERT_TRUE(field_object);
  auto* field = field_object->get_component<engine::InputField>();
  ASSERT_NE(field, nullptr);
  // Four bytes in UTF-8 but two units in the field's count, so a limit counted in bytes or in
  // whole characters would fail the cases below.
  const std::string duck = "\xF0\x9F\xA6\x86";  // U+1F986, two UTF-16 code units
  struct Case {
    const char* label;
    std::vector<std::string> typed;  // one insertion each, as keystrokes or a paste
    std::string kept;
  };
  // With 24 letters in, the emoji would make 26, so it is refused whole rather than split. With 23
  // it lands exactly on 25 and the "e" after it is refused. Twelve emoji make 24: a thirteenth
  // does not fit, but the single "f" still does. A paste that is too long is cut to what fits, not
  // rejected.
  const Case cases[] = {
      {"thirty letters pasted", {repeated("a", 30)}, repeated("a", 25)},
      {"thirty letters typed", std::vector<std::string>(30, "b"), repeated("b", 25)},
      {"an emoji that would be the 26th unit", {repeated("c", 24), duck}, repeated("c", 24)},
      {"an emoji as the 24th and 25th units", {repeated("d", 23), duck, "e"}, repeated("d", 23) + duck},
      {"twelve emoji and more", {repeated(duck, 12), duck, "f"}, repeated(duck, 12) + "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The field is shared by the cases, so each starts from empty text.
    field->set_text("");
    // The result is dropped on purpose: some insertions are meant to be refused, and the text left
    // in the field is what counts.
    for (const std::string& piece : c.typed) (void)field->insert(piece);
    EXPECT_EQ(field->text(), c.kept);
  }
}

}  // namespace

}  // namespace game
