// The game manager's fields, its start hook, the course preload and the per-frame refresh of the
// two counters. The start hook's login half is in login.cpp.
#include "game/gamemanager.h"

#include <string>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"

namespace game {

// Brings the hub up and then keeps its counters current. start() sets the frame rate, reports
// scene mistakes, lays out a first course and only then sends the login, so the course does not
// wait for an answer. From then on update() copies duckcount and coins into their labels each
// frame; code that changes coins need not touch a label. visit_fields() pairs each scene name with
// its member, and state that belongs to code alone, such as userinventory and the private request
// counters, is not visited.
void gamemanager::visit_fields(engine::FieldVisitor& v) {
  // Run state and profile mirrors
  v.field("currentlevel", currentlevel);
  v.field("duckcount", duckcount);
  v.field("coins", coins);
  v.field("playerlevel", playerlevel);
  v.field("playerlevel_adjustment", playerlevel_adjustment);
  v.field("duckchoice", duckchoice);
  v.field("ducks_leaderboard", ducks_leaderboard);
  v.field("myid", myid);
  v.field("playername", playername);
  // Gameplay objects and managers
  v.field("player", player);
  v.field("touchmanager", touchmanager);
  v.field("Camera", Camera);
  v.field("spawner", spawner);
  v.field("environment_river", environment_river);
  v.field("environment_street", environment_street);
  v.field("admobmanager", admobmanager);
  // Panels, labels and buttons
  v.field("mainpanel_UI", mainpanel_UI);
  v.field("startbutton", startbutton);
  v.field("mainUI_coin_text", mainUI_coin_text);
  v.field("duckscount_ingame", duckscount_ingame);
  v.field("ClearlevelUI", ClearlevelUI);
  v.field("ClearlevelUI_duckscountUI", ClearlevelUI_duckscountUI);
  v.field("adx2_button", adx2_button);
  v.field("Reward_UIGroup", Reward_UIGroup);
  v.field("ClearlevelUI_RewardduckscountUI", ClearlevelUI_RewardduckscountUI);
  v.field("gameover_UI", gameover_UI);
  v.field("storepanel_UI", storepanel_UI);
  v.field("leaderboard_UI", leaderboard_UI);
  v.field("GrantDuckScreen", GrantDuckScreen);
  v.field("UIdisplayname", UIdisplayname);
  v.field("InputField_text", InputField_text);
  v.field("prompttext", prompttext);
  // Duck store and skins
  v.field("storebutton_duck1", storebutton_duck1);
  v.field("storebutton_duck2", storebutton_duck2);
  v.field("storebutton_duck3", storebutton_duck3);
  v.field("storebutton_duck4", storebutton_duck4);
  v.field("storebutton_duck5", storebutton_duck5);
  v.field("storebutton_duck6", storebutton_duck6);
  v.field("storebutton_duck7", storebutton_duck7);
  v.field("storebutton_duck8", storebutton_duck8);
  v.field("storebutton_duck9", storebutton_duck9);
  v.field("storepanel_coin_text", storepanel_coin_text);
  v.field("storebuybutton", storebuybutton);
  v.field("storebuybutton_text", storebuybutton_text);
  v.field("button_selected_frames", button_selected_frames);
  v.field("playercube", playercube);
  v.field("showcaseplayercube", showcaseplayercube);
  // Textures run from duck0 to duck10, but the button references above cover only ducks 1 to 9, so
  // code going through all ducks cannot expect a button reference for each.
  v.field("duck0", duck0);
  v.field("duck1", duck1);
  v.field("duck2", duck2);
  v.field("duck3", duck3);
  v.field("duck4", duck4);
  v.field("duck5", duck5);
  v.field("duck6", duck6);
  v.field("duck7", duck7);
  v.field("duck8", duck8);
  v.field("duck9", duck9);
  v.field("duck10", duck10);
  // Leaderboard display
  v.field("leaderboardpanel", leaderboardpanel);
  v.field("leaderboardarea", leaderboardarea);
  v.field("leaderboardcontentprefab", leaderboardcontentprefab);
  v.field("leaderboard_snapmyrect", leaderboard_snapmyrect);
  v.field("leaderboardinstantiateditems", leaderboardinstantiateditems);
  v.field("leaderboard_emptystate", leaderboard_emptystate);
  v.field("leaderboard_findme_text", leaderboard_findme_text);
  // Tutorial
  v.field("tutorial_prize_button_gameoverUI", tutorial_prize_button_gameoverUI);
  v.field("tutorial_prize_button_ClearlevelUI", tutorial_prize_button_ClearlevelUI);
  v.field("Disable_on_tutorial_Gameoverpanel", Disable_on_tutorial_Gameoverpanel);
  v.field("Disable_on_tutorial_Clearlevelpanel", Disable_on_tutorial_Clearlevelpanel);
  v.field("Disable_on_tutorial_Storepanel", Disable_on_tutorial_Storepanel);
  v.field("storepanel_cover_tutorial_prize", storepanel_cover_tutorial_prize);
  v.field("tutorial_handcursorgroup", tutorial_handcursorgroup);
}

void gamemanager::start() {
  // The window loop waits for the target rate only while vsync is inactive. With it off, the
  // limiter spaces frames at 45 per second, about 22.2 ms each; a loop paced by its host does not
  // wait for either.
  scene().clock().set_vsync_count(0);
  scene().clock().set_target_frame_rate(45);
  // Comes before Preload(), which silently skips references that are unset, so the log names the
  // cause first.
  report_scene_mistakes();
  // The first course lies behind the main panel from the first frame on, whatever the login does.
  Preload();
  send_login();
}

int32_t gamemanager::trap_slot_count(int32_t levels_cleared) {
  // One more slot per cleared level: 0 gives 30, 12 gives 42 and 30 gives 60, where the count
  // stays. Both branches meet at 60, so there is no jump. There is no lower bound: -5 gives 25.
  return levels_cleared <= 30 ? levels_cleared + 30 : 60;
}

void gamemanager::Preload() {
  // Switches the camera component back on in case it was disabled during the previous run.
  if (auto* follow = component_of<camera>(Camera)) follow->set_enabled(true);
  currentlevel = 0;
  scene().log().info(std::to_string(currentlevel));
  // The game:: prefix is needed because the member spawner hides the class of the same name here;
  // update() does the same for player. On the call from start() the login has not been sent yet,
  // so playerlevel_adjustment still has its initial value, and 0 gives 30 slots.
  if (auto* layout = component_of<game::spawner>(spawner))
    layout->SpawnLevel("river", trap_slot_count(playerlevel_adjustment));
  // Shown again with every new course, so a button hidden after one run does not stay hidden for
  // the next.
  set_object_active(adx2_button, true);
}

void gamemanager::update() {
  // The chain is the source of the count: a value written to duckcount elsewhere lasts only until
  // the next update. Without a player component the last count stays.
  if (auto* mother = component_of<game::player>(player))
    duckcount = static_cast<int32_t>(mother->LittleDucks.size());
  set_label_text(duckscount_ingame, std::to_string(duckcount));
  set_label_text(mainUI_coin_text, std::to_string(coins));
  // Runs on the same coins value as the label above, so both balances agree within a frame.
  refresh_store_balance();
  clear_name_prompt_on_typing();
}

}  // namespace game
