// The game manager: the hub of the game. It holds the run state, local mirrors of the player's
// backend profile, and references to every panel, label, button and manager of the scene; the
// flow (start-up, login, runs, menus, tutorial), the profile, store and leaderboard operations
// and the rewarded-ad payout are its methods. One instance sits on one object of the scene.
//
// Field names are the scene's names and stay exactly as they are. The sections below are in a
// fixed order; each section's operations live in their own .cpp file (see the banners).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_visitor.h"
#include "engine/core/game_object.h"
#include "engine/core/object_ref.h"
#include "game/hub_run_link.h"
#include "platform/backend/backend_client.h"

namespace game {

class gamemanager : public engine::Component {
 public:
  // ==== [hub and start-up] game/gamemanager.cpp ===============================================
  // Start: vsync off and 45 fps, Preload, then the backend login (see login.cpp).
  void start() override;
  // Every frame: duckcount from the mother duck's chain, the counter labels, the store's balance
  // and buy button, and the name prompt cleared once the player types again.
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;
  // Registers the hub's gameplay seam for its object (see hub_run_link.h).
  void on_created() override;
  // Lays out a course for the next run; the caller removes the old one first.
  void Preload();
  // The trap-slot count of a course for a player who has cleared `levels_cleared` levels.
  static int32_t trap_slot_count(int32_t levels_cleared);

  // ---- Run state ----
  int32_t currentlevel = 0;
  int32_t duckcount = 0;

  // ---- Profile values (local mirrors of backend state) ----
  int32_t coins = 0;
  int32_t playerlevel = 0;
  int32_t playerlevel_adjustment = 0;
  int32_t duckchoice = 0;
  int32_t ducks_leaderboard = 0;
  std::string myid;
  std::optional<std::string> playername;
  std::vector<platform::InventoryItem> userinventory;  // set by code only; not a scene field

  // ---- Gameplay objects and managers ----
  engine::ObjectRef player;
  engine::ObjectRef touchmanager;
  engine::ObjectRef Camera;
  engine::ObjectRef spawner;
  engine::ObjectRef environment_river;
  engine::ObjectRef environment_street;
  engine::ObjectRef admobmanager;

  // ---- Panels, labels and buttons ----
  engine::ObjectRef mainpanel_UI;
  engine::ObjectRef startbutton;
  engine::ObjectRef mainUI_coin_text;
  engine::ObjectRef duckscount_ingame;
  engine::ObjectRef ClearlevelUI;
  engine::ObjectRef ClearlevelUI_duckscountUI;
  engine::ObjectRef adx2_button;
  engine::ObjectRef Reward_UIGroup;
  engine::ObjectRef ClearlevelUI_RewardduckscountUI;
  engine::ObjectRef gameover_UI;
  engine::ObjectRef storepanel_UI;
  engine::ObjectRef leaderboard_UI;
  engine::ObjectRef GrantDuckScreen;
  engine::ObjectRef UIdisplayname;
  engine::ObjectRef InputField_text;
  engine::ObjectRef prompttext;

  // ---- Duck store and skins ----
  engine::ObjectRef storebutton_duck1;
  engine::ObjectRef storebutton_duck2;
  engine::ObjectRef storebutton_duck3;
  engine::ObjectRef storebutton_duck4;
  engine::ObjectRef storebutton_duck5;
  engine::ObjectRef storebutton_duck6;
  engine::ObjectRef storebutton_duck7;
  engine::ObjectRef storebutton_duck8;
  engine::ObjectRef storebutton_duck9;
  engine::ObjectRef storepanel_coin_text;  // the balance on the store panel
  engine::ObjectRef storebuybutton;        // "Random duck 100", off while coins are short
  engine::ObjectRef storebuybutton_text;
  std::vector<engine::ObjectRef> button_selected_frames;
  engine::ObjectRef playercube;
  engine::ObjectRef showcaseplayercube;
  engine::TextureRef duck0;
  engine::TextureRef duck1;
  engine::TextureRef duck2;
  engine::TextureRef duck3;
  engine::TextureRef duck4;
  engine::TextureRef duck5;
  engine::TextureRef duck6;
  engine::TextureRef duck7;
  engine::TextureRef duck8;
  engine::TextureRef duck9;
  engine::TextureRef duck10;

  // ---- Leaderboard display ----
  engine::ObjectRef leaderboardpanel;
  engine::ObjectRef leaderboardarea;
  engine::ObjectRef leaderboardcontentprefab;
  engine::ObjectRef leaderboard_snapmyrect;  // set by code: the player's own row
  std::vector<engine::ObjectRef> leaderboardinstantiateditems;
  engine::ObjectRef leaderboard_emptystate;   // shown while the latest page has no rows
  engine::ObjectRef leaderboard_findme_text;  // what "Find me" says when the own row is not listed

  // ---- Tutorial ----
  engine::ObjectRef tutorial_prize_button_gameoverUI;
  engine::ObjectRef tutorial_prize_button_ClearlevelUI;
  std::vector<engine::ObjectRef> Disable_on_tutorial_Gameoverpanel;
  std::vector<engine::ObjectRef> Disable_on_tutorial_Clearlevelpanel;
  std::vector<engine::ObjectRef> Disable_on_tutorial_Storepanel;
  engine::ObjectRef storepanel_cover_tutorial_prize;
  engine::ObjectRef tutorial_handcursorgroup;

  // ==== [login] game/login.cpp ================================================================
  void OnLoginSuccess(const platform::LoginResult& result);
  void OnLoginFailure(const platform::BackendError& error);
  // Puts a first-time player straight into the tutorial run.
  void SetFirstLogin();

  // ==== [level lifecycle] game/level_lifecycle.cpp ============================================
  void Pressstart();
  void ClearLevel();
  void GameOver();
  void Clearlevel_restart();

  // ==== [menu panels] game/menu_panels.cpp ====================================================
  void OpenStorePanel();
  void StorePanelToMainPanel();
  void ClearLevelPanelToMainPanel();
  void GameOverPanelToMainPanel();
  void OpenLeaderboardPanel();
  void LeaderboardPanelToMainPanel();

  // ==== [tutorial] game/tutorial.cpp ==========================================================
  void tutorial_prizebutton_pressed();

  // ==== [profile and currencies] profile/*.cpp ================================================
  void GetPlayerInventory();
  void GrantCurrency(const std::string& currency, int32_t amount);
  void SubtractCurrency(const std::string& currency, int32_t amount);

  // ==== [duck ownership and store] profile/*.cpp ==============================================
  void BuyDuck();
  void GrantDuck();
  void GrantItem(const std::string& itemid);
  void CloseGrantDuckScreen();
  void CheckandListStore();
  void pressstorebutton_duck0();
  void pressstorebutton_duck1();
  void pressstorebutton_duck2();
  void pressstorebutton_duck3();
  void pressstorebutton_duck4();
  void pressstorebutton_duck5();
  void pressstorebutton_duck6();
  void pressstorebutton_duck7();
  void pressstorebutton_duck8();
  void pressstorebutton_duck9();
  void pressstorebutton_duck10();
  void GetDuckChoice();
  void InitDuckChoice();
  void UpdateDuckChoice(int32_t duckchoicevalue);

  // ==== [leaderboard and name] leaderboard/*.cpp ==============================================
  void GetLeaderBoardstat();
  void InitLeaderBoard();
  void UpdateLeaderBoard(int32_t bountyupdatevalue);
  void ListLeaderboard();
  void SnapToMyPlace_Leaderboard();
  void GetPlayerName();
  void UpdateDisplayName_LeaderboardUI();

  // ==== [rewarded ads] game/rewarded_ad_payout.cpp ============================================
  // Pays an earned reward for the cleared level on screen, once per clear.
  void AD_HandleRewardVideoResult();

 private:
  // ==== [hub and start-up] private ====
  // What gameplay components reach through the hub's object: game/hub_run_link.cpp.
  HubRunLink run_link_{*this};
  // The backend client the app (or a test) installed before the hub started, or nullptr (said
  // once on the engine log; the request is then skipped).
  platform::BackendClient* backend();
  bool reported_missing_backend_ = false;
  // Writes `text` into the Text label of `label`.
  static void set_label_text(const engine::ObjectRef& label, const std::string& text);
  // Activates or deactivates every object of `objects`, in list order.
  static void set_all_active(const std::vector<engine::ObjectRef>& objects, bool active);
  // Activates or deactivates one object. A reference the scene left unset is skipped (the start
  // hook has already reported it), so a scene mistake costs one step, not the game.
  static void set_object_active(const engine::ObjectRef& object, bool active);
  // The component T of `object`, or nullptr when the reference is unset or lacks it.
  template <class T>
  static T* component_of(const engine::ObjectRef& object) {
    return object ? object->get_component<T>() : nullptr;
  }
  // Reports on the engine log every scene reference of the hub that is unset or whose object
  // lacks the component the hub needs on it. Run once by the start hook.
  void report_scene_mistakes();

  // ==== [login] private ====
  void send_login();

  // ==== [level lifecycle] private ====
  // A normal level has been cleared and its rewarded ad has not paid yet.
  bool level_reward_open_ = false;

  // ==== [profile and currencies] private ====
  void OnGetInventory(const platform::Inventory& inventory);
  // Per currency, the local changes whose requests have no answer yet. Writes are answered in
  // order, so a balance in an answer predates exactly these: the local copy becomes the balance
  // plus them (profile/currency_changes.cpp).
  std::map<std::string, int64_t> unanswered_changes_;
  int32_t* local_copy_of(const std::string& currency);
  int64_t change_local_copy(const std::string& currency, int64_t change);
  void settle_currency_change(const std::string& currency, int64_t local_change,
                              std::optional<int32_t> balance);

  // ==== [duck ownership and store] private ====
  engine::ObjectRef m_Renderer;  // renderer of playercube, fetched at each store button press
  engine::ObjectRef s_Renderer;  // renderer of showcaseplayercube
  // The store button handler of duck `duck` (0 to 10).
  void press_store_button(int32_t duck);
  const engine::TextureRef& duck_texture(int32_t duck) const;
  void OnGetDuckChoice(const std::vector<platform::StatisticValue>& values);
  void OnGetDuckChoiceError(const platform::BackendError& error);
  // The store's balance label and buy button follow `coins` (store_balance.cpp).
  void refresh_store_balance();

  // ==== [leaderboard and name] private ====
  void OnGetLeaderBoardstat(const std::vector<platform::StatisticValue>& values);
  void OnGetLeaderBoardstatError(const platform::BackendError& error);
  // Asks for one more read of "ducks" after a failure (its own, or the duck choice's): at most
  // five since the last successful read, paced 1, 2, 4, 8, 16 s, and none while a read is in
  // flight or already scheduled, whichever path asks.
  void reread_ducks_stat_later();
  int32_t ducks_stat_rereads_ = 0;  // re-reads scheduled since the last successful read
  int32_t ducks_stat_reads_in_flight_ = 0;
  bool ducks_stat_reread_scheduled_ = false;
  // Each refresh is numbered; a page answering an older refresh than the shown rows is dropped.
  uint64_t leaderboard_refresh_ = 0;
  uint64_t leaderboard_shown_refresh_ = 0;  // the refresh whose page the rows show
  void OnListLeaderboard(uint64_t refresh, const std::vector<platform::LeaderboardEntry>& entries);
  // After a page is shown (leaderboard_status.cpp): the empty-state line, and no stale "Find me".
  void show_leaderboard_page_state(size_t rows, bool own_row_listed);
  // What "Find me" says when the own row is not on the panel.
  std::string own_place_text() const;
  int64_t leaderboard_page_rows_ = -1;  // rows of the latest page shown; -1 before the first
  bool leaderboard_page_lists_me_ = false;
  void OnGetPlayerName(const platform::Profile& profile);
  void OnUpdateDisplayName(const std::string& display_name);
  void OnUpdateDisplayNameError(const platform::BackendError& error);
  // The prompt line under the name field: green for a new name, red for a refusal.
  void show_name_prompt(const std::string& text, bool success);
  // Clears the prompt once the typed name differs from what it was when the prompt was set.
  void clear_name_prompt_on_typing();
  std::string name_at_prompt_;
};

}  // namespace game
