// What the leaderboard panel says besides its rows: the empty-state line while the latest page
// has no rows (a new player's first look), and where the player is when "Find me" has no own row
// to scroll to: below a full page, or not on the board at all.
#include <string>

#include "engine/core/game_object.h"
#include "game/gamemanager.h"

namespace game {

namespace {

constexpr size_t kFullPage = 20;

}  // namespace

void gamemanager::show_leaderboard_page_state(size_t rows, bool own_row_listed) {
  leaderboard_page_rows_ = static_cast<int64_t>(rows);
  leaderboard_page_lists_me_ = own_row_listed;
  set_object_active(leaderboard_emptystate, rows == 0);
  // A message about the page before no longer holds.
  set_label_text(leaderboard_findme_text, "");
}

std::string gamemanager::own_place_text() const {
  // Before the first page, or while a refresh replaces a page that had the own row.
  if (leaderboard_page_rows_ < 0 || leaderboard_page_lists_me_) return "The list is still loading.";
  if (static_cast<size_t>(leaderboard_page_rows_) >= kFullPage) return "You are not in the top 20 yet.";
  return "You are not on the board yet: clear a level to get on it.";
}

}  // namespace game
