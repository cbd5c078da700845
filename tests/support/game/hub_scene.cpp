// Builds the hub scene: world objects, the course, the UI tree (see hub_scene.h).
#include "support/game/hub_scene.h"

#include <string>

#include "ads/admobmanager.h"
#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"
#include "gameplay/camera.h"
#include "gameplay/coinpop.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/player.h"
#include "gameplay/popcoin_prefab.h"
#include "gameplay/touchmanager.h"

namespace game_test {

using engine::ObjectRef;

namespace {

// A UI element: an object with a RectTransform under `parent`.
ObjectRef ui_object(engine::Scene& scene, const std::string& name, ObjectRef parent, bool active = true) {
  ObjectRef object = scene.create_object(name, parent);
  object->add_component<engine::RectTransform>();
  // Set last, once the object has its parent and RectTransform; callers add their further
  // components afterwards, also to an inactive object.
  object->set_active(active);
  return object;
}

ObjectRef ui_label(engine::Scene& scene, const std::string& name, ObjectRef parent,
                   const std::string& text = "", bool active = true) {
  ObjectRef label = ui_object(scene, name, parent, active);
  label->add_component<engine::Text>().text = text;
  return label;
}

// The press is stored as data: the object to call and the name of the operation on it.
// StartButton, for example, holds hub_object and "Pressstart". The name is plain text, so renaming
// an operation on the target means changing the string here too; the compiler will not point it
// out.
ObjectRef ui_button(engine::Scene& scene, const std::string& name, ObjectRef parent, ObjectRef target,
                    const std::string& operation, bool active = true) {
  ObjectRef button = ui_object(scene, name, parent, active);
  button->add_component<engine::Image>();
  auto& control = button->add_component<engine::Button>();
  control.target = target;
  control.operation = operation;
  return button;
}

// Two plain elements of a panel, for the panel's tutorial list.
std::vector<ObjectRef> panel_elements(engine::Scene& scene, const std::string& prefix, ObjectRef panel) {
  // A braced list is evaluated left to right, so the element ending in 0 is created before the one
  // ending in 1.
  return {ui_object(scene, prefix + "0", panel), ui_object(scene, prefix + "1", panel)};
}

}  // namespace

CourseShape HubScene::course_shape() {
  CourseShape shape;
  // The constructor takes front() of both trap lists, so neither count may drop to zero.
  shape.small_traps_river = 1;
  shape.lasting_traps_river = 1;
  shape.street_uses_river_traps = true;
  shape.river_marker_spacing = 4.0f;
  shape.objectgap = 0.6f;
  shape.river_segments = 3;
  shape.bank_segments = 3;
  return shape;
}

// The order matters. The hub component must exist before build_world() and build_ui() call hub(),
// the templates before build_world() makes the spawner, and the world before build_ui(), which
// fills in fields of the steering object and links the finish line to the mother duck.
HubScene::HubScene(uint64_t seed) : FakeServiceScene(seed) {
  // The hub's object first, so every builder below can point at it.
  hub_object = scene.create_object("GameManager");
  hub_object->add_component<game::gamemanager>();
  course_templates = build_course_templates(scene, course_shape());
  duckling_template = course_templates.duckling_template;
  // The shape asks for one trap of each kind, so the front entry is the whole list; these two
  // fields are shortcuts for tests.
  small_trap_template = course_templates.small_traps.front();
  lasted_trap_template = course_templates.lasting_traps.front();
  build_world();
  build_ui();
}

// Creates the objects outside the canvas and stores each one twice where both sides need it: in a
// field of this struct for the tests and in the hub's own field for the game code. References that
// point into the UI are left for build_ui().
void HubScene::build_world() {
  game::gamemanager& manager = hub();

  // The mother duck, where every run starts; her driver stays off until a run begins.
  player_object = scene.create_object("MotherDuck");
  // The run goes towards positive z: the finish line stands at z 75, so it is 85.54 ahead of this
  // start.
  player_object->transform().set_position({0.0f, 0.616f, -10.54f});
  player_object->add_component<engine::Rigidbody>();
  player_object->add_component<engine::BoxCollider>().size = {0.8f, 0.8f, 1.2f};
  auto& mother = player_object->add_component<game::player>();
  mother.speed = 0.4f;
  // Only the driver component is switched off; the object itself stays active, so the mother duck
  // is present on the menu.
  mother.set_enabled(false);
  manager.player = player_object;

  // The steering object, inactive until a run; its three debug labels and the hand cursor.
  steering_object = scene.create_object("TouchManager");
  auto& touch = steering_object->add_component<game::touchmanager>();
  touch.player = player_object;
  touch.touchcontrolfield_width = 400.0f;
  // Inactive as an object, unlike the mother duck, where one component is off. build_ui() still
  // reaches the component through steering() to attach the labels and the hand cursor.
  steering_object->set_active(false);
  manager.touchmanager = steering_object;

  camera_object = scene.create_object("Camera");
  // Behind and above the mother duck's start: 5.46 back in z (-16 against -10.54) and about 4.38
  // up (5 against 0.616).
  camera_object->transform().set_position({0.0f, 5.0f, -16.0f});
  camera_object->add_component<game::camera>().player = player_object;
  manager.Camera = camera_object;

  // The same shape the templates were built from in the constructor; the two calls have to agree,
  // which is why both ask course_shape() instead of writing the numbers out.
  spawner_object = add_spawner(scene, course_templates, hub_object, course_shape());
  manager.spawner = spawner_object;

  manager.environment_river = scene.create_object("EnvironmentRiver");
  // Both surroundings exist from the start but only the river is active, so the scene opens on a
  // river course.
  manager.environment_street = scene.create_object("EnvironmentStreet");
  manager.environment_street->set_active(false);

  // Skin models: the mother duck's look and the grant screen's showcase.
  manager.playercube = scene.create_object("PlayerCube", player_object);
  manager.playercube->add_component<engine::MeshRenderer>();
  manager.showcaseplayercube = scene.create_object("ShowcasePlayerCube");
  manager.showcaseplayercube->add_component<engine::MeshRenderer>();
  // The hub keeps its skins in separate fields, so their addresses are gathered here to fill them
  // in a loop. The position in the array is the duck's number: entry 3 is duck3 and receives
  // "generated:skin3".
  engine::TextureRef* skins[] = {&manager.duck0, &manager.duck1, &manager.duck2, &manager.duck3,
                                 &manager.duck4, &manager.duck5, &manager.duck6, &manager.duck7,
                                 &manager.duck8, &manager.duck9, &manager.duck10};
  for (int n = 0; n <= 10; ++n) *skins[n] = engine::TextureRef{"generated:skin" + std::to_string(n)};
}

// Builds the canvas first, then each panel under it, parents before children because each call
// needs its parent's reference. It ends with the row and coin templates and the finish line, which
// needs both the coin template and a placeholder from the clear-level panel. Must run after
// build_world().
void HubScene::build_ui() {
  game::gamemanager& manager = hub();

  canvas = scene.create_object("Canvas");
  canvas->add_component<engine::Canvas>();
  canvas->add_component<engine::RectTransform>();

  // Ad manager (its prompt lives on the canvas).
  noads_prompt = ui_label(scene, "NoAdsPrompt", canvas, "No ads right now", false);
  ad_object = scene.create_object("AdManager");
  auto& ad = ad_object->add_component<game::admobmanager>();
  ad.noadstoshow_prompt = noads_prompt;
  // The link goes both ways: the ad manager knows the hub, and the next line lets the hub find the
  // ad manager.
  ad.gamemanager = hub_object;
  manager.admobmanager = ad_object;

  // Main panel.
  manager.mainpanel_UI = ui_object(scene, "MainPanel", canvas);
  manager.startbutton = ui_button(scene, "StartButton", manager.mainpanel_UI, hub_object, "Pressstart");
  manager.mainUI_coin_text = ui_label(scene, "CoinText", manager.mainpanel_UI, "0");
  ui_button(scene, "StoreButton", manager.mainpanel_UI, hub_object, "OpenStorePanel");
  ui_button(scene, "LeaderboardButton", manager.mainpanel_UI, hub_object, "OpenLeaderboardPanel");
  // A child of the canvas, not of the main panel, so it does not belong to what is hidden with
  // that panel.
  manager.duckscount_ingame = ui_label(scene, "InRunDuckCount", canvas, "0");

  // Steering's debug read-outs and the tutorial hand cursors.
  auto& touch = steering();
  touch.textlogger_current = ui_label(scene, "TouchCurrent", canvas);
  touch.textlogger_start = ui_label(scene, "TouchStart", canvas);
  touch.textlogger_dif = ui_label(scene, "TouchDif", canvas);
  // The cursor and the group below are siblings with separate states: the cursor starts hidden and
  // belongs to the steering component, while the group starts active and belongs to the hub.
  hand_cursor = ui_object(scene, "HandCursor", canvas, false);
  touch.tutorial_handcursor = hand_cursor;
  manager.tutorial_handcursorgroup = ui_object(scene, "HandCursorGroup", canvas);

  // Clear-level panel with its reward group, watch-ad button, prize button and coin placeholder.
  manager.ClearlevelUI = ui_object(scene, "ClearLevelPanel", canvas, false);
  manager.ClearlevelUI_duckscountUI = ui_label(scene, "DucksCount", manager.ClearlevelUI, "0");
  // The one button aimed at the ad manager; the others in this scene call the hub.
  manager.adx2_button = ui_button(scene, "Adx2Button", manager.ClearlevelUI, ad_object, "UserChoseToWatchAd");
  // Hidden on its own account inside a hidden panel, so showing the clear-level panel does not yet
  // show the reward; the reward count below is its child and follows it.
  manager.Reward_UIGroup = ui_object(scene, "RewardGroup", manager.ClearlevelUI, false);
  manager.ClearlevelUI_RewardduckscountUI = ui_label(scene, "RewardDucksCount", manager.Reward_UIGroup, "0");
  // Starts inactive. The game-over panel has a button of the same name and operation, kept in a
  // different hub field, so a search by the name "PrizeButton" alone is ambiguous.
  manager.tutorial_prize_button_ClearlevelUI = ui_button(scene, "PrizeButton", manager.ClearlevelUI,
                                                         hub_object, "tutorial_prizebutton_pressed", false);
  manager.Disable_on_tutorial_Clearlevelpanel =
      panel_elements(scene, "ClearLevelExtra", manager.ClearlevelUI);
  ui_button(scene, "HomeButton", manager.ClearlevelUI, hub_object, "ClearLevelPanelToMainPanel");
  // Kept in a local variable because its user, the finish line, is only created at the end of this
  // method.
  engine::ObjectRef placeholder = ui_object(scene, "PopcoinPlaceholder", manager.ClearlevelUI);

  // Game-over panel.
  manager.gameover_UI = ui_object(scene, "GameOverPanel", canvas, false);
  manager.tutorial_prize_button_gameoverUI =
      ui_button(scene, "PrizeButton", manager.gameover_UI, hub_object, "tutorial_prizebutton_pressed", false);
  manager.Disable_on_tutorial_Gameoverpanel = panel_elements(scene, "GameOverExtra", manager.gameover_UI);
  ui_button(scene, "HomeButton", manager.gameover_UI, hub_object, "GameOverPanelToMainPanel");

  // Store panel: the balance, eleven duck buttons (1 to 9 locked), their frames, the buy button
  // with its label, the cover.
  manager.storepanel_UI = ui_object(scene, "StorePanel", canvas, false);
  // Maps a duck's number to the hub field for its store button. Ducks 0 and 10 have no field to
  // fill, so their entries are null and the loop skips them.
  ObjectRef* owned_buttons[] = {nullptr,
                                &manager.storebutton_duck1,
                                &manager.storebutton_duck2,
                                &manager.storebutton_duck3,
                                &manager.storebutton_duck4,
                                &manager.storebutton_duck5,
                                &manager.storebutton_duck6,
                                &manager.storebutton_duck7,
                                &manager.storebutton_duck8,
                                &manager.storebutton_duck9,
                                nullptr};
  for (int n = 0; n <= 10; ++n) {
    // Ducks 0 and 10 are there from the start, so their buttons are active; 1 to 9 wait to be
    // unlocked. For n = 3 the loop makes an inactive "StoreButtonDuck3" that calls
    // "pressstorebutton_duck3".
    const bool free_duck = n == 0 || n == 10;
    ObjectRef button = ui_button(scene, "StoreButtonDuck" + std::to_string(n), manager.storepanel_UI,
                                 hub_object, "pressstorebutton_duck" + std::to_string(n), free_duck);
    if (owned_buttons[n]) *owned_buttons[n] = button;
    store_buttons.push_back(button);
    // Pushed in step with store_buttons, so index n means the same duck in both lists. Only frame
    // 10 is active, which marks duck 10 as the selected one at the start.
    manager.button_selected_frames.push_back(
        ui_object(scene, "SelectedFrame" + std::to_string(n), manager.storepanel_UI, n == 10));
  }
  manager.storepanel_coin_text = ui_label(scene, "StoreCoinText", manager.storepanel_UI, "0");
  manager.storebuybutton = ui_button(scene, "BuyButton", manager.storepanel_UI, hub_object, "BuyDuck");
  // The label is a child of the buy button, so the button has to be created and stored in the hub
  // first.
  manager.storebuybutton_text = ui_label(scene, "Label", manager.storebuybutton, "Random duck  100");
  ui_button(scene, "StoreHomeButton", manager.storepanel_UI, hub_object, "StorePanelToMainPanel");
  manager.Disable_on_tutorial_Storepanel = panel_elements(scene, "StoreExtra", manager.storepanel_UI);
  manager.storepanel_cover_tutorial_prize = ui_object(scene, "StoreCover", manager.storepanel_UI, false);

  // Grant screen.
  manager.GrantDuckScreen = ui_object(scene, "GrantDuckScreen", canvas, false);
  ui_button(scene, "CloseButton", manager.GrantDuckScreen, hub_object, "CloseGrantDuckScreen");

  // Leaderboard panel: scroll view with its content area, name label, input text, prompt, the
  // empty-state line and the find-me line.
  manager.leaderboard_UI = ui_object(scene, "LeaderboardPanel", canvas, false);
  // Nested three deep: panel, scroll view, content. The ScrollView component sits on the middle
  // object and is pointed at the content explicitly; being its child is not what links them here.
  manager.leaderboardpanel = ui_object(scene, "ScrollView", manager.leaderboard_UI);
  manager.leaderboardarea = ui_object(scene, "Content", manager.leaderboardpanel);
  auto& scroll = manager.leaderboardpanel->add_component<engine::ScrollView>();
  scroll.content = manager.leaderboardarea;
  manager.UIdisplayname = ui_label(scene, "DisplayName", manager.leaderboard_UI, "", false);
  manager.InputField_text = ui_label(scene, "InputFieldText", manager.leaderboard_UI);
  manager.prompttext = ui_label(scene, "Prompt", manager.leaderboard_UI);
  // The text is complete from the start and only the object is hidden, so showing the line takes
  // no more than activating it.
  manager.leaderboard_emptystate = ui_label(scene, "EmptyState", manager.leaderboard_UI,
                                            "No scores yet \u2014 clear a level to get on the board.", false);
  manager.leaderboard_findme_text = ui_label(scene, "FindMeText", manager.leaderboard_UI);
  ui_button(scene, "LeaderboardHomeButton", manager.leaderboard_UI, hub_object,
            "LeaderboardPanelToMainPanel");

  // One leaderboard row: name, rank and value cells.
  leaderboard_row_template = scene.create_template("LeaderboardRow");
  leaderboard_row_template->add_component<engine::RectTransform>();
  leaderboard_row_template->add_component<engine::Image>();
  // The three cells carry the same components, so only the name (and creation order) tells the
  // rank cell from the value cell.
  for (const char* cell : {"Name", "Rank", "Value"}) {
    ObjectRef child = scene.create_template(cell, leaderboard_row_template);
    child->add_component<engine::RectTransform>();
    child->add_component<engine::Text>();
  }
  manager.leaderboardcontentprefab = leaderboard_row_template;

  // The finish line beyond the course's last slot, with its coin burst on the clear-level panel.
  coin_template = scene.create_template("PopCoin");
  coin_template->add_component<engine::RectTransform>();
  coin_template->add_component<engine::Image>();
  coin_template->add_component<game::popcoin_prefab>();
  coin_template->add_component<game::coinpop>();
  finish_line = scene.create_object("FinishLine");
  finish_line->transform().set_position({0.0f, 0.5f, 75.0f});
  auto& trigger = finish_line->add_component<engine::BoxCollider>();
  trigger.is_trigger = true;
  trigger.size = {20.0f, 2.0f, 1.0f};
  auto& finish = finish_line->add_component<game::finishinglineattached>();
  // The finish line refers to objects from every stage of the build: the mother duck from
  // build_world(), the hub from the constructor, the coin template and placeholder from this
  // method. That is why it comes last.
  finish.player = player_object;
  finish.gamemanager = hub_object;
  finish.clearlevelpanel_popcoin_prefab = coin_template;
  finish.popcoin_placeholder = placeholder;
}

// This and the accessors below look the component up on each call and dereference the result
// unchecked, so they hold only while the object still has that component. They are const yet
// return a mutable reference, since the component belongs to the scene.
game::gamemanager& HubScene::hub() const { return *hub_object->get_component<game::gamemanager>(); }
game::player& HubScene::mother_duck() const { return *player_object->get_component<game::player>(); }
game::touchmanager& HubScene::steering() const {
  return *steering_object->get_component<game::touchmanager>();
}
game::spawner& HubScene::course() const { return *spawner_object->get_component<game::spawner>(); }
game::admobmanager& HubScene::ad_manager() const { return *ad_object->get_component<game::admobmanager>(); }

}  // namespace game_test
