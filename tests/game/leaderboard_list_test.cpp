// The leaderboard panel's rows: one per entry in the backend's order, name / rank / value cells,
// the own row marked " (ME)" in red on a highlighted background and remembered for the snap; the
// page of the latest refresh answered wins and the rows stay until a newer page replaces them (a
// failed refresh keeps them); a refresh after each "ducks" write shows the new value however the
// earlier reads answered; an empty page shows the empty-state line; the snap scrolls the own row
// into view, leaves a thrown-away row alone, and says where the player is when it is not listed.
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

// Refreshes answered in any order and some failing: the rows are always those of the latest
// refresh that succeeded among those answered so far, never empty after a failure.
TEST_F(LeaderboardList, RowsStayUntilAPageOfALaterRefreshReplacesThem) {
  const Entries shown_page{entry("a", "A", 0, 1), entry("b", "B", 1, 1)};
  const Entries first_page{entry("c", "First", 0, 5)};
  const Entries second_page{entry("d", "Second", 0, 6), entry("e", "Second too", 1, 2)};
  // Each answer: which of the case's two refreshes, and its page (none: it fails).
  struct Answer {
    size_t refresh;
    std::optional<Entries> page;
  };
  struct Case {
    const char* label;
    std::vector<Answer> answers;
    const Entries* expected;
  };
  const Case cases[] = {
      {"both in flight", {}, &shown_page},
      {"the latest fails, the first is still out", {{1, std::nullopt}}, &shown_page},
      {"both fail", {{1, std::nullopt}, {0, std::nullopt}}, &shown_page},
      {"the first answers after the latest failed", {{1, std::nullopt}, {0, first_page}}, &first_page},
      {"the first answers, then the latest fails", {{0, first_page}, {1, std::nullopt}}, &first_page},
      {"in order", {{0, first_page}, {1, second_page}}, &second_page},
      {"the first answers after the latest", {{1, second_page}, {0, first_page}}, &second_page},
  };
  auto rows_of = [](const Entries& page) {
    std::vector<Row> expected;
    for (const platform::LeaderboardEntry& e : page)
      expected.push_back({*e.display_name, std::to_string(e.position + 1), std::to_string(e.value), false});
    return expected;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub().ListLeaderboard();
    answer_page(shown_page);
    ASSERT_EQ(rows(), rows_of(shown_page));

    hub().ListLeaderboard();
    hub().ListLeaderboard();
    const std::vector<platform::FakeRequest> refreshes = requests_of(backend, "leaderboard");
    const size_t sent[] = {refreshes[refreshes.size() - 2].index, refreshes.back().index};
    run_frames(1);
    for (const Answer& a : c.answers) {
      if (a.page) {
        answer_page(*a.page, sent[a.refresh]);
      } else {
        backend.fail_network(sent[a.refresh]);
        run_frames(1);
      }
    }
    run_frames(1);

    EXPECT_EQ(rows(), rows_of(*c.expected));
    EXPECT_EQ(live_rows_under_content(), c.expected->size()) << "no rows of two pages together";
  }
}

// A level clear refreshes twice at once (with the "ducks" write and on its own); the page that
// wins is the latest answered, and a replaced page's own row is no snap target.
TEST_F(LeaderboardList, OfALevelClearsRefreshesTheLatestAnsweredWins) {
  for (bool latest_answers_first : {true, false}) {
    SCOPED_TRACE(latest_answers_first ? "latest answers first" : "older answers first");
    hub().ClearLevel();
    const std::vector<platform::FakeRequest> refreshes = requests_of(backend, "leaderboard");
    ASSERT_GE(refreshes.size(), 2u);
    const size_t older = refreshes[refreshes.size() - 2].index;
    const size_t latest = refreshes.back().index;

    const Entries old_page{entry("me-1", "Me", 0, 5), entry("x", "Old", 1, 4)};
    const Entries new_page{entry("y", "New", 0, 9), entry("z", "Newer", 1, 8), entry("w", "Newest", 2, 7)};
    if (latest_answers_first) {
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
    EXPECT_FALSE(hub().leaderboard_snapmyrect) << "the old page's own row is gone with its page";
  }
}

// The backend may answer the reads sent together with a "ducks" write before the write commits:
// the refresh sent from the write's success shows the written value, in whatever order the
// answers come. For a new player the written value is the first 0, for a clear the new total.
TEST_F(LeaderboardList, TheRefreshAfterADucksWriteShowsTheWrittenValue) {
  struct Case {
    const char* label;
    bool first_login;
    bool stale_pages_answer_late;
  };
  const Case cases[] = {
      {"first login, stale page first", true, false},
      {"first login, stale page last", true, true},
      {"level clear, stale pages first", false, false},
      {"level clear, stale pages last", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t first_refresh = requests_of(backend, "leaderboard").size();
    if (c.first_login) {
      hub().InitLeaderBoard();
    } else {
      hub().duckcount = 3;
      hub().ClearLevel();
    }
    std::vector<size_t> stale;
    for (size_t n = first_refresh; n < requests_of(backend, "leaderboard").size(); ++n)
      stale.push_back(requests_of(backend, "leaderboard")[n].index);
    ASSERT_EQ(stale.size(), c.first_login ? 1u : 2u) << "refreshes sent at once";

    // The page the backend had before the write: without the player, or with the old total 4.
    const Entries before = c.first_login ? Entries{entry("other", "Other", 0, 9)}
                                         : Entries{entry("other", "Other", 0, 9), entry("me-1", "Me", 1, 4)};
    const Entries after = c.first_login ? Entries{entry("other", "Other", 0, 9), entry("me-1", "Me", 1, 0)}
                                        : Entries{entry("me-1", "Me", 0, 7), entry("other", "Other", 1, 9)};
    if (!c.stale_pages_answer_late)
      for (size_t index : stale) answer_page(before, index);
    ASSERT_EQ(requests_of(backend, "leaderboard").size(), first_refresh + stale.size());
    backend.succeed(statistic_writes(backend, "ducks").back().index);
    run_frames(1);
    ASSERT_EQ(requests_of(backend, "leaderboard").size(), first_refresh + stale.size() + 1)
        << "one more refresh from the write's success";
    answer_page(after);
    if (c.stale_pages_answer_late)
      for (size_t index : stale) answer_page(before, index);

    const std::vector<Row> shown = rows();
    ASSERT_EQ(shown.size(), after.size());
    const size_t own = c.first_login ? 1 : 0;
    EXPECT_TRUE(shown[own].red);
    EXPECT_EQ(shown[own].value, c.first_login ? "0" : "7");
  }
}

// A failed "ducks" write sends no second refresh: the one sent with it keeps the panel filled.
TEST_F(LeaderboardList, AFailedDucksWriteSendsNoSecondRefresh) {
  for (bool first_login : {true, false}) {
    SCOPED_TRACE(first_login ? "first login" : "level clear");
    if (first_login) {
      hub().InitLeaderBoard();
    } else {
      hub().UpdateLeaderBoard(2);
    }
    const size_t refreshes = requests_of(backend, "leaderboard").size();
    backend.fail_network(statistic_writes(backend, "ducks").back().index);
    run_frames(2);
    EXPECT_EQ(requests_of(backend, "leaderboard").size(), refreshes);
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
      // The rows stay until a newer page answers, so the own row is still there to snap to.
      {"own row kept while a refresh is on its way", Entries{entry("me-1", "Me", 0, 9)}, true, ""},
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
  enum class Then { nothing, newer_page_without_it, destroyed_this_frame };
  struct Case {
    const char* label;
    bool build_own_row;
    Then then;
  };
  const Case cases[] = {
      {"never listed", false, Then::nothing},
      {"row replaced by a newer page without it", true, Then::newer_page_without_it},
      {"row being destroyed in this frame", true, Then::destroyed_this_frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub().leaderboard_snapmyrect = {};
    hub().ListLeaderboard();
    answer_page(c.build_own_row ? Entries{entry("a", "A", 0, 9), entry("me-1", "Me", 1, 7)}
                                : Entries{entry("a", "A", 0, 9)});
    if (c.then == Then::newer_page_without_it) {
      hub().ListLeaderboard();
      answer_page({entry("a", "A", 0, 9)});
    }
    if (c.then == Then::destroyed_this_frame) scene.destroy(hub().leaderboard_snapmyrect);
    content().anchored_position = {12.0f, -34.0f};

    hub().SnapToMyPlace_Leaderboard();

    EXPECT_EQ(content().anchored_position, glm::vec2(12.0f, -34.0f));
  }
}

}  // namespace

}  // namespace game
