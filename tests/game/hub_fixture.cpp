// Builds the hub fixture's scene: UI tree, world objects, course templates and services.
#include "hub_fixture.h"

#include <string>

#include "ads/admobmanager.h"
#include "course/environment_prefab_river.h"
#include "course/spawner.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/engine_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_components.h"
#include "game/game_components.h"
#include "gameplay/camera.h"
#include "gameplay/coinpop.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/player.h"
#include "gameplay/popcoin_prefab.h"
#include "gameplay/smalltrapattached.h"
#include "gameplay/touchmanager.h"
#include "gameplay/trapattached.h"

using engine::ObjectRef;

namespace {

// A UI element: an object with a RectTransform under `parent`.
ObjectRef ui_object(engine::Scene& scene, const std::string& name, ObjectRef parent, bool active = true) {
  // This makes a live scene object, not a template, so the leaderboard row and the coin further
  // down are put together by hand with create_template instead of these helpers.
  ObjectRef object = scene.create_object(name, parent);
  object->add_component<engine::RectTransform>();
  object->set_active(active);
  return object;
}

// Builds on ui_object and adds a Text holding the starting string. Tests read such a label back
// through text_of, which relies on that Text being there.
ObjectRef ui_label(engine::Scene& scene, const std::string& name, ObjectRef parent,
                   const std::string& text = "", bool active = true) {
  ObjectRef label = ui_object(scene, name, parent, active);
  label->add_component<engine::Text>().text = text;
  return label;
}

// The button stores a target object and the name of an operation on it. The name is a plain
// string, so the compiler does not notice when an operation is renamed and the string here is not.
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
  // Braced initialisers run left to right, so the element ending in 0 is created before the one
  // ending in 1 and the list keeps that order.
  return {ui_object(scene, prefix + "0", panel), ui_object(scene, prefix + "1", panel)};
}

}  // namespace

// Registers the component types, publishes the services, then builds the scene in dependency
// order. No frame runs here, so a test can still change fields before start_game.
HubFixture::HubFixture() {
  engine::register_engine_components();
  engine::register_ui_components();
  register_game_components();
  // This turns off only the echo to stderr; the log still keeps its lines, and log_texts and
  // log_since read them.
  scene.log().set_echo_to_stderr(false);

  // Each service is registered under its platform interface but by the address of the fixture's
  // own member. A test that answers through `backend` therefore works on the same object the
  // scene's services point to.
  scene.services().set<platform::BackendClient>(&backend);
  scene.services().set<platform::AdNetwork>(&ads);
  scene.services().set<platform::Haptics>(&haptics);
  scene.services().set<platform::GameSettings>(&settings);
  scene.services().set<platform::DeviceIdSource>(&device);

  // The hub's object first, so every builder below can point at it.
  hub_object = scene.create_object("GameManager");
  // build_world and build_ui both begin with hub(), which dereferences this component, so it has
  // to be attached before either runs.
  hub_object->add_component<gamemanager>();
  // The order of the three builders matters: the world's spawner takes the templates, and the UI
  // step needs the steering object and the duck that build_world creates. Swapping them would
  // store empty handles or dereference a missing object.
  build_course_templates();
  build_world();
  build_ui();
}

HubFixture::~HubFixture() = default;

// Works from the bottom up. The duckling and the traps come first because the slot copies their
// handles when it is filled in, and a handle copied before its template exists would stay empty.
void HubFixture::build_course_templates() {
  // A duckling: a sphere trigger that joins the chain when the mother duck touches it.
  duckling_template = scene.create_template("Duckling");
  duckling_template->add_component<engine::SphereCollider>().is_trigger = true;
  auto& duckling = duckling_template->add_component<littleduckattached>();
  duckling.followDistance = 3;
  duckling.objectgap = 0.6f;

  // Both trap kinds are box triggers and differ only in the attached component, which is enough to
  // tell them apart in a test.
  small_trap_template = scene.create_template("SmallTrap");
  small_trap_template->add_component<engine::BoxCollider>().is_trigger = true;
  small_trap_template->add_component<smalltrapattached>();

  lasted_trap_template = scene.create_template("LastedTrap");
  lasted_trap_template->add_component<engine::BoxCollider>().is_trigger = true;
  lasted_trap_template->add_component<lastedtrapsattached>();

  // A trap slot with its five markers across the river.
  trap_slot_template = scene.create_template("TrapSlot");
  auto& slot = trap_slot_template->add_component<trapattached>();
  for (int k = 0; k < 5; ++k) {
    ObjectRef marker = scene.create_template("Marker" + std::to_string(k), trap_slot_template);
    // The offsets are local to the slot and centred on it: k = 0 gives x = -4, k = 2 gives 0 and k
    // = 4 gives 4, two units apart.
    marker->transform().set_local_position({-4.0f + 2.0f * static_cast<float>(k), 0.0f, 0.0f});
    // Pushed in loop order, so the index in `positions` runs from the lowest x to the highest and
    // index 2 is the middle marker.
    slot.positions.push_back(marker);
  }
  slot.littleduck = duckling_template;
  // The river and street lists hold the same single template, so a slot offers the same traps
  // whichever of the two lists is read. The lasted traps below follow the same pattern.
  slot.smalltraps_river = {small_trap_template};
  slot.smalltraps_street = {small_trap_template};
  slot.lastedtraps_river = {lasted_trap_template};
  slot.lastedtraps_street = {lasted_trap_template};

  scenery_template = scene.create_template("Reed");
  river_segment_template = scene.create_template("RiverSegment");
  auto& river = river_segment_template->add_component<environment_prefab_river>();
  for (int k = 0; k < 5; ++k) {
    ObjectRef marker = scene.create_template("SceneryMarker" + std::to_string(k), river_segment_template);
    // Twice the spacing of the trap markers: k = 0 gives x = -8 and k = 4 gives 8, in steps of
    // four.
    marker->transform().set_local_position({-8.0f + 4.0f * static_cast<float>(k), 0.0f, 0.0f});
    river.positions.push_back(marker);
    // One entry is added per marker, so both lists have five elements. All five are the same reed,
    // so the choice of entry makes no difference to what is placed.
    river.environmentcomponents_river.push_back(scenery_template);
  }
  // A bare template with no component of its own.
  bank_segment_template = scene.create_template("BankSegment");
}

// Creates the live objects and ties them to the hub. Several links run both ways, such as hub to
// spawner and spawner to hub, which works because the hub's object already exists.
void HubFixture::build_world() {
  gamemanager& manager = hub();

  // The mother duck, where every run starts; her driver stays off until a run begins.
  player_object = scene.create_object("MotherDuck");
  // The restart test in hub_lifecycle_test.cpp expects Clearlevel_restart to bring the duck back
  // to exactly these coordinates, so a change here has to agree with that operation and that test.
  player_object->transform().set_position({0.0f, 0.616f, -10.54f});
  player_object->add_component<engine::Rigidbody>();
  player_object->add_component<engine::BoxCollider>().size = {0.8f, 0.8f, 1.2f};
  auto& mother = player_object->add_component<::player>();
  mother.speed = 0.4f;
  // Only the component is switched off; the object stays active. Pressstart is expected to enable
  // it, and tests check enabled() rather than shown() for her.
  mother.set_enabled(false);
  manager.player = player_object;

  // The steering object, inactive until a run; its three debug labels and the hand cursor.
  steering_object = scene.create_object("TouchManager");
  auto& touch = steering_object->add_component<::touchmanager>();
  touch.player = player_object;
  touch.touchcontrolfield_width = 400.0f;
  // Here the whole object is switched off, unlike the duck's driver, so tests look at
  // shown(steering_object). Its labels are attached later in build_ui, which reaches the component
  // through steering() even while the object is inactive.
  steering_object->set_active(false);
  manager.touchmanager = steering_object;

  camera_object = scene.create_object("Camera");
  // Relative to the duck's start this is 5.46 behind her in z (-16 against -10.54) and 4.384 above
  // her.
  camera_object->transform().set_position({0.0f, 5.0f, -16.0f});
  camera_object->add_component<::camera>().player = player_object;
  manager.Camera = camera_object;

  spawner_object = scene.create_object("Spawner");
  auto& layout = spawner_object->add_component<::spawner>();
  layout.trapposprefab = trap_slot_template;
  layout.riverenvironmentprefab = river_segment_template;
  layout.bankenvironmentprefab = bank_segment_template;
  layout.gamemanager = hub_object;
  // Low densities keep the course small. The lifecycle tests count its pieces, so changing either
  // value means checking the limit of 36 used there.
  layout.environment_dense_river = 3;
  layout.environment_dense_banks = 3;
  manager.spawner = spawner_object;

  manager.environment_river = scene.create_object("EnvironmentRiver");
  manager.environment_street = scene.create_object("EnvironmentStreet");
  // The scene starts in the river setting; both objects exist, but only the river one is active.
  manager.environment_street->set_active(false);

  // Skin models: the mother duck's look and the grant screen's showcase.
  manager.playercube = scene.create_object("PlayerCube", player_object);
  manager.playercube->add_component<engine::MeshRenderer>();
  // Created without a parent, whereas PlayerCube hangs under the duck and moves with her.
  manager.showcaseplayercube = scene.create_object("ShowcasePlayerCube");
  manager.showcaseplayercube->add_component<engine::MeshRenderer>();
  // The hub keeps its skins in eleven separate fields, so this table of pointers lets a loop fill
  // them. Position n must be the field duckN, since the loop derives the texture name from the
  // same index.
  engine::TextureRef* skins[] = {&manager.duck0, &manager.duck1, &manager.duck2, &manager.duck3,
                                 &manager.duck4, &manager.duck5, &manager.duck6, &manager.duck7,
                                 &manager.duck8, &manager.duck9, &manager.duck10};
  // For n = 3 this puts "generated:skin3" into duck3. The bound has to match the table's eleven
  // entries, or the loop would read past its end.
  for (int n = 0; n <= 10; ++n) *skins[n] = engine::TextureRef{"generated:skin" + std::to_string(n)};
}

// Builds each panel under the canvas and stores in the hub the handles it works with. Panels other
// than the main one start inactive, which gives the menu as the opening state.
void HubFixture::build_ui() {
  gamemanager& manager = hub();

  canvas = scene.create_object("Canvas");
  canvas->add_component<engine::Canvas>();
  canvas->add_component<engine::RectTransform>();

  // Ad manager (its prompt lives on the canvas).
  noads_prompt = ui_label(scene, "NoAdsPrompt", canvas, "No ads right now", false);
  ad_object = scene.create_object("AdManager");
  auto& ad = ad_object->add_component<admobmanager>();
  ad.noadstoshow_prompt = noads_prompt;
  ad.gamemanager = hub_object;
  manager.admobmanager = ad_object;

  // Main panel.
  manager.mainpanel_UI = ui_object(scene, "MainPanel", canvas);
  // The handle is kept because press_start clicks this very button; the store and leaderboard
  // buttons below are wired the same way, but their handles are dropped.
  manager.startbutton = ui_button(scene, "StartButton", manager.mainpanel_UI, hub_object, "Pressstart");
  manager.mainUI_coin_text = ui_label(scene, "CoinText", manager.mainpanel_UI, "0");
  ui_button(scene, "StoreButton", manager.mainpanel_UI, hub_object, "OpenStorePanel");
  ui_button(scene, "LeaderboardButton", manager.mainpanel_UI, hub_object, "OpenLeaderboardPanel");
  // A child of the canvas, not of the main panel, so hiding the main panel for a run leaves this
  // counter visible.
  manager.duckscount_ingame = ui_label(scene, "InRunDuckCount", canvas, "0");

  // Steering's debug read-outs and the tutorial hand cursors.
  auto& touch = steering();
  touch.textlogger_current = ui_label(scene, "TouchCurrent", canvas);
  touch.textlogger_start = ui_label(scene, "TouchStart", canvas);
  touch.textlogger_dif = ui_label(scene, "TouchDif", canvas);
  // The single cursor starts hidden while the group created below it starts active.
  hand_cursor = ui_object(scene, "HandCursor", canvas, false);
  touch.tutorial_handcursor = hand_cursor;
  manager.tutorial_handcursorgroup = ui_object(scene, "HandCursorGroup", canvas);

  // Clear-level panel with its reward group, watch-ad button, prize button and coin placeholder.
  manager.ClearlevelUI = ui_object(scene, "ClearLevelPanel", canvas, false);
  manager.ClearlevelUI_duckscountUI = ui_label(scene, "DucksCount", manager.ClearlevelUI, "0");
  // The one button here that targets the ad manager's object; the others call operations on the
  // hub.
  manager.adx2_button = ui_button(scene, "Adx2Button", manager.ClearlevelUI, ad_object, "UserChoseToWatchAd");
  // The label inside the group is active itself and is hidden only through this parent, so
  // switching the group on reveals both.
  manager.Reward_UIGroup = ui_object(scene, "RewardGroup", manager.ClearlevelUI, false);
  manager.ClearlevelUI_RewardduckscountUI = ui_label(scene, "RewardDucksCount", manager.Reward_UIGroup, "0");
  manager.tutorial_prize_button_ClearlevelUI = ui_button(scene, "PrizeButton", manager.ClearlevelUI,
                                                         hub_object, "tutorial_prizebutton_pressed", false);
  manager.Disable_on_tutorial_Clearlevelpanel =
      panel_elements(scene, "ClearLevelExtra", manager.ClearlevelUI);
  ui_button(scene, "HomeButton", manager.ClearlevelUI, hub_object, "ClearLevelPanelToMainPanel");
  // Kept in a local variable until the finish line is built at the end of this function, where it
  // is handed over as the coins' placeholder.
  ObjectRef placeholder = ui_object(scene, "PopcoinPlaceholder", manager.ClearlevelUI);

  // Game-over panel.
  manager.gameover_UI = ui_object(scene, "GameOverPanel", canvas, false);
  manager.tutorial_prize_button_gameoverUI =
      ui_button(scene, "PrizeButton", manager.gameover_UI, hub_object, "tutorial_prizebutton_pressed", false);
  manager.Disable_on_tutorial_Gameoverpanel = panel_elements(scene, "GameOverExtra", manager.gameover_UI);
  ui_button(scene, "HomeButton", manager.gameover_UI, hub_object, "GameOverPanelToMainPanel");

  // Store panel: eleven duck buttons (1 to 9 locked), their frames, the buy button, the cover.
  manager.storepanel_UI = ui_object(scene, "StorePanel", canvas, false);
  // Maps a duck number to the hub field for its button. Entries 0 and 10 are null because those
  // two buttons are not stored in such a field.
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
    // Ducks 0 and 10 start with an active button and 1 to 9 with an inactive one. For n = 3 the
    // button is StoreButtonDuck3, calls pressstorebutton_duck3, starts hidden and is stored in
    // storebutton_duck3.
    const bool free_duck = n == 0 || n == 10;
    ObjectRef button = ui_button(scene, "StoreButtonDuck" + std::to_string(n), manager.storepanel_UI,
                                 hub_object, "pressstorebutton_duck" + std::to_string(n), free_duck);
    if (owned_buttons[n]) *owned_buttons[n] = button;
    // Every button is added here, including the two without a hub field, so the index equals the
    // duck number. The frames below keep the same numbering, and only frame 10 starts visible.
    store_buttons.push_back(button);
    manager.button_selected_frames.push_back(
        ui_object(scene, "SelectedFrame" + std::to_string(n), manager.storepanel_UI, n == 10));
  }
  ui_button(scene, "BuyButton", manager.storepanel_UI, hub_object, "BuyDuck");
  ui_button(scene, "StoreHomeButton", manager.storepanel_UI, hub_object, "StorePanelToMainPanel");
  manager.Disable_on_tutorial_Storepanel = panel_elements(scene, "StoreExtra", manager.storepanel_UI);
  manager.storepanel_cover_tutorial_prize = ui_object(scene, "StoreCover", manager.storepanel_UI, false);

  // Grant screen.
  manager.GrantDuckScreen = ui_object(scene, "GrantDuckScreen", canvas, false);
  ui_button(scene, "CloseButton", manager.GrantDuckScreen, hub_object, "CloseGrantDuckScreen");

  // Leaderboard panel: scroll view with its content area, name label, input text and prompt.
  manager.leaderboard_UI = ui_object(scene, "LeaderboardPanel", canvas, false);
  manager.leaderboardpanel = ui_object(scene, "ScrollView", manager.leaderboard_UI);
  manager.leaderboardarea = ui_object(scene, "Content", manager.leaderboardpanel);
  auto& scroll = manager.leaderboardpanel->add_component<engine::ScrollView>();
  // The scroll view needs its content object, so the Content child is created before this link is
  // set.
  scroll.content = manager.leaderboardarea;
  manager.UIdisplayname = ui_label(scene, "DisplayName", manager.leaderboard_UI, "", false);
  manager.InputField_text = ui_label(scene, "InputFieldText", manager.leaderboard_UI);
  manager.prompttext = ui_label(scene, "Prompt", manager.leaderboard_UI);
  ui_button(scene, "LeaderboardHomeButton", manager.leaderboard_UI, hub_object,
            "LeaderboardPanelToMainPanel");

  // One leaderboard row: name, rank and value cells.
  leaderboard_row_template = scene.create_template("LeaderboardRow");
  // The row and its cells are templates, so each component is added directly. The cells are
  // children of the row in the order Name, Rank, Value.
  leaderboard_row_template->add_component<engine::RectTransform>();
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
  coin_template->add_component<popcoin_prefab>();
  coin_template->add_component<coinpop>();
  finish_line = scene.create_object("FinishLine");
  finish_line->transform().set_position({0.0f, 0.5f, 75.0f});
  auto& trigger = finish_line->add_component<engine::BoxCollider>();
  trigger.is_trigger = true;
  // Wide in x and thin in z, so the trigger lies across the course, which runs along z from the
  // duck's start at -10.54 to the line at 75.
  trigger.size = {20.0f, 2.0f, 1.0f};
  auto& finish = finish_line->add_component<finishinglineattached>();
  finish.player = player_object;
  finish.gamemanager = hub_object;
  finish.clearlevelpanel_popcoin_prefab = coin_template;
  finish.popcoin_placeholder = placeholder;
}

// Needs a login request to answer, so start_game has to come first. The frame that answer() runs
// is what lets the login callback act.
void HubFixture::log_in(const std::string& account_id) {
  answer("login/device", platform::LoginResult{account_id, false});
}

// Takes both containers by value and moves from them, so the caller's own copies stay intact. A
// currency left out of `balances` is simply absent from the answer, not sent as zero.
void HubFixture::answer_inventory(std::map<std::string, int32_t> balances,
                                  std::vector<std::string> item_ids) {
  platform::Inventory inventory;
  inventory.balances = std::move(balances);
  // Numbers the items from 1 in list order: {"duck3", "duck5"} becomes instance-1 and instance-2,
  // so two equal item ids still get different instance ids.
  int instance = 0;
  for (auto& id : item_ids)
    inventory.items.push_back({std::move(id), "instance-" + std::to_string(++instance), "1"});
  answer("inventory", std::move(inventory));
}

// Checks active_in_hierarchy because the button's own flag stays on when its panel is hidden.
// ADD_FAILURE does not stop the test, so this returns without clicking and the caller carries on.
void HubFixture::press_start() {
  if (!hub().startbutton->active_in_hierarchy()) {
    ADD_FAILURE() << "press_start: the start button is not on screen (main panel hidden)";
    return;
  }
  hub().startbutton->get_component<engine::Button>()->click();
  run_frames(1);
}

// With neither panel shown it only runs a frame, so it can be called before the first run as well.
// It calls the hub's operations directly instead of clicking the home buttons.
void HubFixture::return_to_main_panel() {
  if (shown(hub().ClearlevelUI)) hub().ClearLevelPanelToMainPanel();
  if (shown(hub().gameover_UI)) hub().GameOverPanelToMainPanel();
  run_frames(1);
}

// This accessor and those below look the component up on every call and dereference the result, so
// the object must still exist. Once a test has destroyed the hub's object, hub() must not be used.
gamemanager& HubFixture::hub() const { return *hub_object->get_component<gamemanager>(); }
::player& HubFixture::mother_duck() const { return *player_object->get_component<::player>(); }
::touchmanager& HubFixture::steering() const { return *steering_object->get_component<::touchmanager>(); }
::spawner& HubFixture::course() const { return *spawner_object->get_component<::spawner>(); }
admobmanager& HubFixture::ad_manager() const { return *ad_object->get_component<admobmanager>(); }

std::string HubFixture::text_of(const ObjectRef& label) const {
  return label->get_component<engine::Text>()->text;
}

// An empty handle counts as not shown. Parents are ignored, so an active child of a hidden panel
// still reads as shown.
bool HubFixture::shown(const ObjectRef& object) { return object && object->active_self(); }

// The index is normally a log size noted earlier. With five lines, from = 3 returns the last two,
// and from = 5 or more returns an empty list instead of an invalid range.
std::vector<std::string> HubFixture::log_since(size_t from) {
  std::vector<std::string> texts = log_texts();
  if (from >= texts.size()) return {};
  return {texts.begin() + static_cast<std::ptrdiff_t>(from), texts.end()};
}

void HubFixture::fill_chain(int count) {
  auto& chain = mother_duck().LittleDucks;
  for (int i = 0; i < count; ++i) chain.push_back(scene.create_object("ChainDuckling" + std::to_string(i)));
}
