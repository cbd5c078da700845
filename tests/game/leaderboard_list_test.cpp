// The leaderboard panel's rows: one per entry in the backend's order, name / rank / value cells,
// the own row marked " (ME)" in red on a highlighted background and remembered for the snap; only
// the page of the latest refresh is shown; an empty page shows the empty-state line; the snap
// scrolls the own row into view, and says where the player is when the own row is not listed.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/vertical_layout.h"
#include "hub_fixture.h"
#include "profile_requests.h"

namespace game {

namespace {

using Entries = std::vector<platform::LeaderboardEntry>;

struct Row {
  std::string name, rank, value;
  bool red;
};

class LeaderboardList : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("me-1");
  }

  static platform::LeaderboardEntry entry(std::string account, std::optional<std::string> name,
                                          int32_t position, int32_t value) {
    return platform::LeaderboardEntry{std::move(account), std::move(name), position, value};
  }
  // Answers the refresh request `index` (default: the latest) and runs a frame.
  void answer_page(Entries entries, std::optional<size_t> index = std::nullopt) {
    backend.succeed(index.value_or(backend.last("leaderboard").index), std::move(entries));
    run_frames(1);
  }
  const engine::Text& cell(const engine::ObjectRef& row, size_t index) const {
    return *row->transform().child(index).object().get_component<engine::Text>();
  }
  // The rows as listed by the hub, checked to sit under the content area in the same order.
  std::vector<Row> rows() const {
    std::vector<Row> out;
    const auto& listed = hub().leaderboardinstantiateditems;
    for (const engine::ObjectRef& row : listed) {
      EXPECT_TRUE(row);
      EXPECT_EQ(row->transform().parent(), &hub().leaderboardarea->transform());
      const engine::Text& name = cell(row, 0);
      out.push_back(
          {name.text, cell(row, 1).text, cell(row, 2).text, name.color == engine::Color(1, 0, 0, 1)});
    }
    return out;
  }
  size_t live_rows_under_content() const { return hub().leaderboardarea->transform().child_count(); }
};

bool operator==(const Row& a, const Row& b) {
  return a.name == b.name && a.rank == b.rank && a.value == b.value && a.red == b.red;
}
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.name << ", " << row.rank << ", " << row.value << (row.red ? ", red}" : "}");
}

TEST_F(LeaderboardList, AsksForTheTopTwentyOfDucks) {
  EXPECT_EQ(backend.last("leaderboard").arguments,
            (nlohmann::json{{"statistic", "ducks"}, {"start", 0}, {"max", 20}}));
}

TEST_F(LeaderboardList, RowsShowNameRankAndValueWithTheOwnRowMarked) {
  const engine::Color template_color =
      leaderboard_row_template->transform().child(0).object().get_component<engine::Text>()->color;
  struct Case {
    const char* label;
    std::optional<std::string> playername;
    std::string own_name;
  };
  const Case cases[] = {{"named player", "Quack", "Quack (ME)"}, {"no name yet", std::nullopt, " (ME)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub().playername = c.playername;
    hub().ListLeaderboard();
    answer_page({entry("other-2", "Bea", 0, 40), entry("me-1", "Name at the backend", 1, 30),
                 entry("other-3", std::nullopt, 2, 30), entry("ME-1", "Case twin", 3, -2)});

    EXPECT_EQ(rows(), (std::vector<Row>{{"Bea", "1", "40", false},
                                        {c.own_name, "2", "30", true},
                                        {"unnamed player", "3", "30", false},
                                        {"Case twin", "4", "-2", false}}));
    EXPECT_EQ(hub().leaderboard_snapmyrect, hub().leaderboardinstantiateditems[1]);
    EXPECT_EQ(cell(hub().leaderboardinstantiateditems[0], 0).color, template_color);
    const engine::Color plain = leaderboard_row_template->get_component<engine::Image>()->color;
    for (size_t i = 0; i < hub().leaderboardinstantiateditems.size(); ++i) {
      const engine::Color background =
          hub().leaderboardinstantiateditems[i]->get_component<engine::Image>()->color;
      EXPECT_EQ(background != plain, i == 1) << "row " << i << ": only the own row is highlighted";
    }
  }
}

TEST_F(LeaderboardList, AnEmptyPageShowsTheEmptyStateLineUntilAPageHasRows) {
  EXPECT_FALSE(shown(hub().leaderboard_emptystate)) << "not before any page answered";
  answer_page({});
  EXPECT_TRUE(shown(hub().leaderboard_emptystate));
  EXPECT_EQ(text_of(hub().leaderboard_emptystate), "No scores yet \u2014 clear a level to get on the board.");

  hub().ListLeaderboard();
  EXPECT_TRUE(shown(hub().leaderboard_emptystate)) << "kept while the next page is on its way";
  answer_page({entry("me-1", "Me", 0, 0)});
  EXPECT_FALSE(shown(hub().leaderboard_emptystate));
}

TEST_F(LeaderboardList, EntriesKeepTheBackendsOrderAndPositions) {
  // Equal values and positions as the backend gives them: the game neither sorts nor renumbers.
  answer_page({entry("b", "B", 4, 7), entry("a", "A", 4, 7), entry("c", "C", 19, 9)});
  EXPECT_EQ(rows(),
            (std::vector<Row>{{"B", "5", "7", false}, {"A", "5", "7", false}, {"C", "20", "9", false}}));
}

TEST_F(LeaderboardList, PagesWithoutTheOwnEntryLeaveTheSnapTargetAlone) {
  answer_page({entry("me-1", "Me", 0, 3)});
  const engine::ObjectRef own_row = hub().leaderboard_snapmyrect;
  ASSERT_TRUE(own_row);

  for (const Entries& page : {Entries{}, Entries{entry("other", "Other", 0, 9)}}) {
    hub().ListLeaderboard();
    answer_page(page);
    EXPECT_EQ(rows().size(), page.size());
    for (const Row& row : rows()) EXPECT_FALSE(row.red);
    EXPECT_EQ(hub().leaderboard_snapmyrect, own_row) << "kept, though its row is gone";
  }
}

TEST_F(LeaderboardList, RefreshThrowsTheOldRowsAwayAtOnce) {
  answer_page({entry("a", "A", 0, 1), entry("b", "B", 1, 1)});
  ASSERT_EQ(live_rows_under_content(), 2u);

  hub().ListLeaderboard();
  EXPECT_TRUE(hub().leaderboardinstantiateditems.empty());
  run_frames(1);
  EXPECT_EQ(live_rows_under_content(), 0u);

  // A failed page leaves the panel empty.
  backend.fail_network(backend.last("leaderboard").index);
  run_frames(1);
  EXPECT_EQ(live_rows_under_content(), 0u);
}

TEST_F(LeaderboardList, OnlyThePageOfTheLatestRefreshIsShown) {
  struct Case {
    const char* label;
    bool by_level_clear;  // a level clear refreshes twice: after its "ducks" write and on its own
    bool latest_answers_first;
  };
  const Case cases[] = {
      {"two refreshes, latest answers first", false, true},
      {"two refreshes, older answers first", false, false},
      {"level clear, latest answers first", true, true},
      {"level clear, older answers first", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.by_level_clear) {
      hub().ClearLevel();
    } else {
      hub().ListLeaderboard();
      hub().ListLeaderboard();
    }
    const std::vector<platform::FakeRequest> refreshes = requests_of(backend, "leaderboard");
    ASSERT_GE(refreshes.size(), 2u);
    const size_t older = refreshes[refreshes.size() - 2].index;
    const size_t latest = refreshes.back().index;
    const engine::ObjectRef snap_before = hub().leaderboard_snapmyrect;

    const Entries old_page{entry("me-1", "Me", 0, 5), entry("x", "Old", 1, 4)};
    const Entries new_page{entry("y", "New", 0, 9), entry("z", "Newer", 1, 8), entry("w", "Newest", 2, 7)};
    if (c.latest_answers_first) {
      answer_page(new_page, latest);
      answer_page(old_page, older);
    } else {
      answer_page(old_page, older);
      answer_page(new_page, latest);
    }
    run_frames(1);

    EXPECT_EQ(rows(),
              (std::vector<Row>{
                  {"New", "1", "9", false}, {"Newer", "2", "8", false}, {"Newest", "3", "7", false}}));
    EXPECT_EQ(live_rows_under_content(), 3u);
    EXPECT_EQ(hub().leaderboard_snapmyrect, snap_before) << "the dropped page's own row is never the target";
  }
}

class LeaderboardSnap : public LeaderboardList {
 protected:
  void SetUp() override {
    LeaderboardList::SetUp();
    // The content area stacks its rows from the top, as the scene's does.
    hub().leaderboardarea->add_component<engine::VerticalLayout>();
    hub().leaderboard_UI->set_active(true);
  }
  engine::RectTransform& content() const {
    return *hub().leaderboardarea->get_component<engine::RectTransform>();
  }
  glm::vec3 view_centre() const {
    return hub().leaderboardpanel->get_component<engine::RectTransform>()->world_position();
  }
  glm::vec3 own_row_centre() const {
    return hub().leaderboard_snapmyrect->get_component<engine::RectTransform>()->world_position();
  }
};

TEST_F(LeaderboardSnap, BringsTheOwnRowToTheViewsCentre) {
  answer_page(
      {entry("a", "A", 0, 9), entry("b", "B", 1, 8), entry("me-1", "Me", 2, 7), entry("c", "C", 3, 6)});
  // Rows built this frame have not been laid out yet: the snap does that itself first.
  hub().SnapToMyPlace_Leaderboard();

  EXPECT_LT(glm::distance(own_row_centre(), view_centre()), 1e-3f);
  EXPECT_GT(glm::length(content().anchored_position), 1.0f) << "the content had to move";
}

// "Find me" without the own row on the panel says why: the list has not come yet, the player is
// below a full page, or not on the board at all; with the own row it says nothing. A new page
// takes an old message away.
TEST_F(LeaderboardSnap, SaysWhereThePlayerIsWhenTheOwnRowIsNotListed) {
  Entries full_page;
  for (int32_t i = 0; i < 20; ++i) full_page.push_back(entry("other-" + std::to_string(i), "O", i, 90 - i));
  struct Case {
    const char* label;
    std::optional<Entries> page;  // none: no page has answered yet
    bool refresh_after;
    const char* says;
  };
  const Case cases[] = {
      {"no page yet", std::nullopt, false, "The list is still loading."},
      {"below a full page", full_page, false, "You are not in the top 20 yet."},
      {"not on the board", Entries{entry("a", "A", 0, 9), entry("b", "B", 1, 5)}, false,
       "You are not on the board yet: clear a level to get on it."},
      {"own row replaced by a refresh", Entries{entry("me-1", "Me", 0, 9)}, true,
       "The list is still loading."},
      {"own row listed", Entries{entry("a", "A", 0, 9), entry("me-1", "Me", 1, 7)}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.page) {
      hub().ListLeaderboard();
      answer_page(*c.page);
      EXPECT_EQ(text_of(hub().leaderboard_findme_text), "") << "a new page clears the old message";
    }
    if (c.refresh_after) hub().ListLeaderboard();
    hub().SnapToMyPlace_Leaderboard();
    EXPECT_EQ(text_of(hub().leaderboard_findme_text), c.says);
  }
  hub().LeaderboardPanelToMainPanel();
  EXPECT_EQ(text_of(hub().leaderboard_findme_text), "");
}

TEST_F(LeaderboardSnap, LeavesTheContentWhereItIsWithoutALiveOwnRow) {
  struct Case {
    const char* label;
    bool build_own_row;
    bool refresh;
    int frames_after_refresh;
  };
  const Case cases[] = {
      {"never listed", false, false, 0},
      {"row thrown away by a refresh, same frame", true, true, 0},
      {"row thrown away by a refresh, later frame", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub().leaderboard_snapmyrect = {};
    hub().ListLeaderboard();
    answer_page(c.build_own_row ? Entries{entry("a", "A", 0, 9), entry("me-1", "Me", 1, 7)}
                                : Entries{entry("a", "A", 0, 9)});
    if (c.refresh) hub().ListLeaderboard();
    run_frames(c.frames_after_refresh);
    content().anchored_position = {12.0f, -34.0f};

    hub().SnapToMyPlace_Leaderboard();

    EXPECT_EQ(content().anchored_position, glm::vec2(12.0f, -34.0f));
  }
}

}  // namespace

}  // namespace game
