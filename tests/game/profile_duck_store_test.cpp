// Choosing a duck in the store and applying the stored "duckchoice" after login: the selection
// frame, the skin on the player's model (its own material copy), and the statistic written back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug_log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "hub_fixture.h"
#include "profile_requests.h"

namespace game {

namespace {

// Drives the store's duck choice against a fake backend and reads the outcome from four places:
// the selection frames, the skin on the player's model, the logged lines and the "duckchoice"
// statistic writes. One path starts at a button press, which changes the look at once and sends a
// write; the other starts at a statistic read, whose answer is applied or ignored. Backend answers
// take effect only when frames run, so each test answers a request, runs frames and then checks.
// Writes pile up in the fake backend over a whole test, so the lists of written values cover
// everything since its start.
class DuckStore : public HubFixture {
 protected:
  void SetUp() override { start_game(); }

  // Numbers of the selection frames that are shown.
  std::vector<int> frames_shown() const {
    std::vector<int> shown_frames;
    // The index in the list is the duck number, so the result comes out in ascending order and an
    // empty result means no frame is shown.
    for (size_t n = 0; n < hub().button_selected_frames.size(); ++n)
      if (shown(hub().button_selected_frames[n])) shown_frames.push_back(static_cast<int>(n));
    return shown_frames;
  }
  engine::MeshRenderer& model() const { return *hub().playercube->get_component<engine::MeshRenderer>(); }
  std::string skin() const { return model().shared_material().texture("_MainTex").name; }
  std::vector<int> duckchoice_values_written() const {
    std::vector<int> values;
    // Reads only the first update of each request, in the order given by statistic_writes;
    // answered and failed writes are not told apart here.
    for (const platform::FakeRequest& write : statistic_writes(backend, "duckchoice"))
      values.push_back(write.arguments["updates"][0]["value"].get<int>());
    return values;
  }
  // Logs in and answers the "duckchoice" read with these values.
  void load_choice(std::vector<platform::StatisticValue> values) {
    // Logging in has to come first, because it sends the "duckchoice" read that is answered next.
    log_in("player-1");
    backend.succeed(latest_statistic_read(backend, "duckchoice"), std::move(values));
    run_frames(1);
  }
};

TEST_F(DuckStore, EachButtonSelectsItsFrameSkinAndValue) {
  for (int duck = 0; duck <= 10; ++duck) {
    SCOPED_TRACE(duck);
    // Every frame shown beforehand, so a handler that misses one is caught.
    for (const engine::ObjectRef& frame : hub().button_selected_frames) frame->set_active(true);

    // The handler is looked up by its name as text, so a missing or renamed operation stops the
    // test here.
    ASSERT_TRUE(hub_object->call_operation("pressstorebutton_duck" + std::to_string(duck)));

    EXPECT_EQ(frames_shown(), std::vector<int>{duck});
    EXPECT_EQ(skin(), "generated:skin" + std::to_string(duck));
    EXPECT_EQ(hub().duckchoice, 0) << "a press does not change the stored-choice mirror";
    // Earlier rounds' writes are still in the list, so only the last one belongs to this press;
    // the total of 11 after the loop shows that each press wrote once.
    EXPECT_EQ(duckchoice_values_written().back(), duck);
  }
  EXPECT_EQ(duckchoice_values_written().size(), 11u);
}

TEST_F(DuckStore, PressingTwiceWritesTwiceAndOnlySuccessLogs) {
  hub().pressstorebutton_duck4();
  hub().pressstorebutton_duck4();
  const std::vector<platform::FakeRequest> writes = statistic_writes(backend, "duckchoice");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(duckchoice_values_written(), (std::vector<int>{4, 4}));
  EXPECT_EQ(frames_shown(), std::vector<int>{4});

  const size_t mark = log_texts().size();
  // The two equal writes get different answers: the success accounts for the single log line, and
  // the network failure adds none.
  backend.succeed(writes[0].index);
  backend.fail_network(writes[1].index);
  run_frames(1);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"duckchoice successfully updated"});
  EXPECT_EQ(skin(), "generated:skin4") << "a failed write keeps the look";
}

TEST_F(DuckStore, SkinGoesOnTheModelsOwnMaterialCopy) {
  engine::Material body;
  // Both renderers name the same library material, which starts with skin 10. If the press changed
  // that shared material instead of a copy, the duckling would turn to skin 2 as well.
  body.set_texture("_MainTex", engine::TextureRef{"generated:skin10"});
  scene.extension<engine::MaterialLibrary>().add("duck_body", body);
  model().material_name = "duck_body";
  engine::ObjectRef duckling = scene.create_object("Duckling");
  duckling->add_component<engine::MeshRenderer>().material_name = "duck_body";

  hub().pressstorebutton_duck2();

  EXPECT_EQ(skin(), "generated:skin2");
  EXPECT_EQ(duckling->get_component<engine::MeshRenderer>()->shared_material().texture("_MainTex").name,
            "generated:skin10");
}

TEST_F(DuckStore, StoredChoiceIsAppliedAndWrittenBackEvenForAnUnownedDuck) {
  load_choice({{"duckchoice", 7}});

  EXPECT_EQ(hub().duckchoice, 7);
  EXPECT_THAT(log_texts(), ::testing::Contains("got duck choice. duck choice = 7"));
  EXPECT_EQ(frames_shown(), std::vector<int>{7});
  EXPECT_EQ(skin(), "generated:skin7");
  EXPECT_EQ(duckchoice_values_written(), std::vector<int>{7});
  EXPECT_FALSE(shown(hub().storebutton_duck7)) << "choosing does not unlock";
}

TEST_F(DuckStore, StoredChoiceOutsideZeroToTenIsLoggedAndIgnored) {
  // The values just past each end, 11 and -1, plus the largest int32. The mirror still takes each
  // of them, but no frame, material or write follows.
  for (int32_t stored : {11, -1, 2147483647}) {
    SCOPED_TRACE(stored);
    hub().GetDuckChoice();
    const size_t mark = log_texts().size();
    backend.succeed(latest_statistic_read(backend, "duckchoice"),
                    std::vector<platform::StatisticValue>{{"duckchoice", stored}});
    run_frames(1);

    EXPECT_EQ(hub().duckchoice, stored);
    EXPECT_EQ(log_since(mark),
              std::vector<std::string>{"got duck choice. duck choice = " + std::to_string(stored)});
    EXPECT_EQ(frames_shown(), std::vector<int>{10}) << "the scene's frames stay";
    EXPECT_FALSE(model().has_own_material());
    EXPECT_TRUE(duckchoice_values_written().empty());
  }
}

TEST_F(DuckStore, OnlyTheFirstStoredValueCounts) {
  load_choice({{"duckchoice", 3}, {"duckchoice", 8}});
  EXPECT_EQ(hub().duckchoice, 3);
  EXPECT_EQ(duckchoice_values_written(), std::vector<int>{3});
}

TEST_F(DuckStore, PlayerWithoutAChoiceGetsTenWrittenAndNothingApplied) {
  // A value that is neither the default 0 nor the 10 being written, so any change of the mirror by
  // the empty answer would show.
  hub().duckchoice = 5;
  load_choice({});

  EXPECT_EQ(duckchoice_values_written(), std::vector<int>{10});
  EXPECT_EQ(hub().duckchoice, 5);
  EXPECT_EQ(frames_shown(), std::vector<int>{10});
  // Frame 10 is also the one shown at the start, so the frames alone cannot prove that nothing was
  // applied; the missing material copy does.
  EXPECT_FALSE(model().has_own_material());

  size_t mark = log_texts().size();
  backend.succeed(statistic_writes(backend, "duckchoice").back().index);
  run_frames(1);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"duckchoice successfully initiated"});

  // A failed initial write: the info line, then the client's report as an error line.
  hub().InitDuckChoice();
  // Counted on the log's full lines rather than their texts, because the levels are compared too.
  mark = scene.log().lines().size();
  backend.fail(statistic_writes(backend, "duckchoice").back().index, "unknown_statistic",
               "no such statistic");
  run_frames(1);
  const std::vector<engine::LogLine>& lines = scene.log().lines();
  // Must stop the test on a mismatch, since the two lines are indexed next.
  ASSERT_EQ(lines.size(), mark + 2);
  EXPECT_EQ(lines[mark], (engine::LogLine{engine::LogLevel::info, "init leaderboard error"}));
  EXPECT_EQ(lines[mark + 1],
            (engine::LogLine{engine::LogLevel::error,
                             "/statistics/update: 400 unknown_statistic: no such statistic"}));
}

// The failed choice asks the "ducks" statistic's pacer for a read: not at all while the "ducks"
// read of the login is still on its way (its answer decides), else 1 s later.
TEST_F(DuckStore, FailedReadLogsAndAsksForAPacedReadOfTheDucksStatistic) {
  log_in("player-1");
  const size_t ducks_reads = statistic_reads(backend, "ducks").size();
  size_t mark = log_texts().size();

  backend.fail_network(latest_statistic_read(backend, "duckchoice"));
  run_frames(1);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"get leaderboard error"});
  // Twice the 45 frames that are enough for the delayed read further down, so the unchanged count
  // is not just a matter of checking too early.
  run_frames(90);
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), ducks_reads) << "the login's read is in flight";
  EXPECT_EQ(statistic_reads(backend, "duckchoice").size(), 1u) << "the choice itself is not read again";

  // Ends the login's "ducks" read, so the next failed choice has no read in flight to rely on and
  // must get one of its own.
  backend.succeed(latest_statistic_read(backend, "ducks"),
                  std::vector<platform::StatisticValue>{{"ducks", 1}});
  run_frames(1);
  hub().GetDuckChoice();
  mark = log_texts().size();
  backend.fail_network(latest_statistic_read(backend, "duckchoice"));
  run_frames(1);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"get leaderboard error"});
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), ducks_reads) << "not at once";
  run_frames(45);
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), ducks_reads + 1) << "1 s later";

  // A failed read is not taken for a player without a choice: an empty answer would have written
  // 10, while here nothing is written.
  EXPECT_TRUE(duckchoice_values_written().empty());
  EXPECT_EQ(frames_shown(), std::vector<int>{10});
}

}  // namespace

}  // namespace game
