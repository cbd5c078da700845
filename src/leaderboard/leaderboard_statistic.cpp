// The "ducks" statistic that ranks the leaderboard: read once after login (a player without a
// value gets 0 written), and written with each cleared level's duckling count, never a running
// total. Each write is followed at once by a refresh of the leaderboard list (it keeps the panel
// filled), and by another once the write has succeeded: a backend may answer a read sent with
// the write before the write commits, and only the later refresh is sure to show the new value.
//
// A failed read is read again, but at most kMaxRereads times in a row and paced 1, 2, 4, 8 and
// 16 s apart on the engine's scheduler, so an unreachable backend is not asked every frame. The
// failed duck-choice read asks for a re-read through the same pacer; a request while a read is
// in flight (its answer decides) or already scheduled is dropped, so one re-read is pending at
// most.
#include <string>

#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"

namespace game {

namespace {

constexpr int32_t kMaxRereads = 5;
const std::string kDucksStatistic = "ducks";

// Seconds before the n-th consecutive re-read (n from 1): 1, 2, 4, 8, 16.
double reread_delay(int32_t n) { return static_cast<double>(1 << (n - 1)); }

}  // namespace

void gamemanager::GetLeaderBoardstat() {
  // The scheduled re-read calls this operation: from here on the read is in flight instead.
  ducks_stat_reread_scheduled_ = false;
  if (platform::BackendClient* client = backend()) {
    ++ducks_stat_reads_in_flight_;
    client->get_statistics(
        {kDucksStatistic},
        hub_callback(*this,
                     [](gamemanager& hub, const std::vector<platform::StatisticValue>& values) {
                       --hub.ducks_stat_reads_in_flight_;
                       hub.OnGetLeaderBoardstat(values);
                     }),
        hub_callback(*this, [](gamemanager& hub, const platform::BackendError& error) {
          --hub.ducks_stat_reads_in_flight_;
          hub.OnGetLeaderBoardstatError(error);
        }));
  }
}

void gamemanager::OnGetLeaderBoardstat(const std::vector<platform::StatisticValue>& values) {
  ducks_stat_rereads_ = 0;
  if (values.empty()) {
    InitLeaderBoard();
    return;
  }
  // Only the first entry counts, should the backend ever return more than one.
  ducks_leaderboard = values.front().value;
  scene().log().info("stat successfully got, current stat = " + std::to_string(ducks_leaderboard));
}

void gamemanager::OnGetLeaderBoardstatError(const platform::BackendError&) {
  scene().log().info("get leaderboard error");
  reread_ducks_stat_later();
}

void gamemanager::reread_ducks_stat_later() {
  if (ducks_stat_reads_in_flight_ > 0 || ducks_stat_reread_scheduled_) return;
  if (ducks_stat_rereads_ >= kMaxRereads) return;
  ++ducks_stat_rereads_;
  ducks_stat_reread_scheduled_ = true;
  scene().scheduler().schedule_once(*this, "GetLeaderBoardstat", reread_delay(ducks_stat_rereads_));
}

void gamemanager::InitLeaderBoard() {
  if (platform::BackendClient* client = backend()) {
    client->update_statistics({platform::StatisticValue{kDucksStatistic, 0}},
                              hub_callback(*this,
                                           [](gamemanager& hub, const platform::Empty&) {
                                             hub.scene().log().info("stat successfully initiated");
                                             hub.ListLeaderboard();
                                           }),
                              hub_callback(*this, [](gamemanager& hub, const platform::BackendError& error) {
                                hub.scene().log().info("init leaderboard error");
                                hub.scene().log().error(platform::error_report(error));
                              }));
  }
  ListLeaderboard();
}

void gamemanager::UpdateLeaderBoard(int32_t bountyupdatevalue) {
  if (platform::BackendClient* client = backend()) {
    client->update_statistics({platform::StatisticValue{kDucksStatistic, bountyupdatevalue}},
                              hub_callback(*this,
                                           [](gamemanager& hub, const platform::Empty&) {
                                             hub.scene().log().info("bounty successfully updated");
                                             hub.ListLeaderboard();
                                           }),
                              [](const platform::BackendError&) {});
  }
  ListLeaderboard();
}

}  // namespace game
