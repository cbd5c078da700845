// Whether a kept leaderboard page still shows the asker as the database holds them now: a
// wrong "yes" serves a player a page without their own acknowledged write; a wrong "no" only
// costs a read, so ties and the board's end count as "read again".
#include <gtest/gtest.h>

#include "server/leaderboard_cache.h"

namespace ducktrail::server::testing {
namespace {

constexpr AccountId asker = 7;

struct StandingCase {
  std::string what;
  std::vector<LeaderboardRow> page;
  std::int64_t start;
  OwnStanding now;
  bool shown;
};

TEST(OwnStanding, APageShowsTheAskerOnlyWhereTheirValueAndNameBelong) {
  const LeaderboardRow first{1, std::string("First"), 100};
  const LeaderboardRow second{2, std::nullopt, 50};
  const LeaderboardRow mine{asker, std::string("Me"), 60};
  const std::vector<StandingCase> cases = {
      {"on the page as stored", {first, mine}, 0, {60, std::string("Me")}, true},
      {"on the page with an older value", {first, mine}, 0, {70, std::string("Me")}, false},
      {"on the page under an older name", {first, mine}, 0, {60, std::string("Other")}, false},
      {"on the page, the name since cleared", {first, mine}, 0, {60, std::nullopt}, false},
      {"no value yet, not on the page", {first, second}, 0, {std::nullopt, std::nullopt}, true},
      {"below a full page", {first, second}, 0, {49, std::nullopt}, true},
      {"tied with the page's last row", {first, second}, 0, {50, std::nullopt}, false},
      {"risen onto the page", {first, second}, 0, {60, std::nullopt}, false},
      {"below a short page: the board's end, where they belong", {first}, 0, {1, std::nullopt}, false},
      {"a value, and an empty top page", {}, 0, {1, std::nullopt}, false},
      {"above a deeper page", {first, second}, 20, {101, std::nullopt}, true},
      {"tied with a deeper page's first row", {first, second}, 20, {100, std::nullopt}, false},
      {"inside a deeper page's range", {first, second}, 20, {70, std::nullopt}, false},
  };
  for (const StandingCase& c : cases) {
    EXPECT_EQ(shows_own_standing(c.page, c.start, 2, asker, c.now), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
