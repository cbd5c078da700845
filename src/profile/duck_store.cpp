// Choosing a duck skin in the store, and the stored choice: pressing duck N's button lights its
// selection frame, puts its skin on the player's duck model and writes N to the "duckchoice"
// statistic. After login the stored choice is read and applied through the same handler; a
// player without one gets 10 written (and nothing applied until the next start).
#include <string>

#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "profile/duck_numbers.h"

namespace game {

namespace {

const std::string kDuckChoiceStatistic = "duckchoice";
constexpr int32_t kDefaultDuckChoice = 10;

}  // namespace

void gamemanager::press_store_button(int32_t duck) {
  // Ownership is not checked here: locked ducks simply have no active button to press.
  for (const engine::ObjectRef& frame : button_selected_frames)
    if (frame) frame->set_active(false);
  if (static_cast<size_t>(duck) < button_selected_frames.size() && button_selected_frames[duck])
    button_selected_frames[duck]->set_active(true);

  m_Renderer = playercube;
  if (m_Renderer) {
    // material() gives the model its own copy, so other users of the shared material keep theirs.
    if (auto* renderer = m_Renderer->get_component<engine::MeshRenderer>())
      renderer->material().set_texture("_MainTex", duck_texture(duck));
  }
  UpdateDuckChoice(duck);
}

void gamemanager::pressstorebutton_duck0() { press_store_button(0); }
void gamemanager::pressstorebutton_duck1() { press_store_button(1); }
void gamemanager::pressstorebutton_duck2() { press_store_button(2); }
void gamemanager::pressstorebutton_duck3() { press_store_button(3); }
void gamemanager::pressstorebutton_duck4() { press_store_button(4); }
void gamemanager::pressstorebutton_duck5() { press_store_button(5); }
void gamemanager::pressstorebutton_duck6() { press_store_button(6); }
void gamemanager::pressstorebutton_duck7() { press_store_button(7); }
void gamemanager::pressstorebutton_duck8() { press_store_button(8); }
void gamemanager::pressstorebutton_duck9() { press_store_button(9); }
void gamemanager::pressstorebutton_duck10() { press_store_button(10); }

void gamemanager::UpdateDuckChoice(int32_t duckchoicevalue) {
  if (platform::BackendClient* client = backend()) {
    client->update_statistics({platform::StatisticValue{kDuckChoiceStatistic, duckchoicevalue}},
                              hub_callback(*this,
                                           [](gamemanager& hub, const platform::Empty&) {
                                             hub.scene().log().info("duckchoice successfully updated");
                                           }),
                              [](const platform::BackendError&) {});
  }
}

void gamemanager::InitDuckChoice() {
  // Only the backend value is created; the look stays as the scene has it until the next start.
  if (platform::BackendClient* client = backend()) {
    client->update_statistics({platform::StatisticValue{kDuckChoiceStatistic, kDefaultDuckChoice}},
                              hub_callback(*this,
                                           [](gamemanager& hub, const platform::Empty&) {
                                             hub.scene().log().info("duckchoice successfully initiated");
                                           }),
                              hub_callback(*this, [](gamemanager& hub, const platform::BackendError& error) {
                                hub.scene().log().info("init leaderboard error");
                                hub.scene().log().error(platform::error_report(error));
                              }));
  }
}

void gamemanager::GetDuckChoice() {
  if (platform::BackendClient* client = backend()) {
    client->get_statistics(
        {kDuckChoiceStatistic},
        hub_callback(*this,
                     [](gamemanager& hub, const std::vector<platform::StatisticValue>& values) {
                       hub.OnGetDuckChoice(values);
                     }),
        hub_callback(*this, [](gamemanager& hub, const platform::BackendError& error) {
          hub.OnGetDuckChoiceError(error);
        }));
  }
}

void gamemanager::OnGetDuckChoice(const std::vector<platform::StatisticValue>& values) {
  if (values.empty()) {
    InitDuckChoice();
    return;
  }
  duckchoice = values.front().value;
  scene().log().info("got duck choice. duck choice = " + std::to_string(duckchoice));
  // A value outside 0..10 names no duck: it is kept in `duckchoice` and otherwise ignored.
  if (duckchoice >= 0 && duckchoice <= kLastDuck) press_store_button(duckchoice);
}

void gamemanager::OnGetDuckChoiceError(const platform::BackendError&) {
  scene().log().info("get leaderboard error");
  // Asks the "ducks" pacer, never reads at once: both failed start-up reads share its bound.
  reread_ducks_stat_later();
}

}  // namespace game
