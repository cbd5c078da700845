// The "ducks" statistic: read after login (created with 0 when absent), one write per cleared
// level with that level's count, a list refresh right after every write, and failed reads read
// again at most five times, 1, 2, 4, 8 and 16 s apart on the frame clock, one at a time, also
// when the duck choice's failed read asks for them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug_log.h"
#include "hub_fixture.h"
#include "profile_requests.h"

namespace game {

namespace {

class DucksStatistic : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("player-1");
  }
  std::vector<int> ducks_values_written() const {
    std::vector<int> values;
    for (const platform::FakeRequest& write : statistic_writes(backend, "ducks"))
      values.push_back(write.arguments["updates"][0]["value"].get<int>());
    return values;
  }
  // Kinds of the requests made from index `from` on.
  std::vector<std::string> kinds_since(size_t from) const {
    const std::vector<std::string> all = backend.kinds();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
  double now() const { return scene.clock().time(); }
};

TEST_F(DucksStatistic, LoginReadsOnlyTheDucksStatistic) {
  const std::vector<platform::FakeRequest> reads = statistic_reads(backend, "ducks");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].arguments, (nlohmann::json{{"names", {"ducks"}}}));
}

TEST_F(DucksStatistic, StoredValueIsMirroredAndLogged) {
  const size_t mark = log_texts().size();
  backend.succeed(latest_statistic_read(backend, "ducks"),
                  std::vector<platform::StatisticValue>{{"ducks", 17}, {"ducks", 3}});
  run_frames(1);
  EXPECT_EQ(hub().ducks_leaderboard, 17);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"stat successfully got, current stat = 17"});
  EXPECT_TRUE(ducks_values_written().empty());
}

TEST_F(DucksStatistic, NewPlayerGetsZeroWrittenThenAListRefresh) {
  hub().ducks_leaderboard = 5;
  const size_t first_new_request = backend.requests().size();

  backend.succeed(latest_statistic_read(backend, "ducks"), std::vector<platform::StatisticValue>{});
  run_frames(1);

  EXPECT_EQ(ducks_values_written(), std::vector<int>{0});
  EXPECT_EQ(kinds_since(first_new_request), (std::vector<std::string>{"statistics/update", "leaderboard"}));
  EXPECT_EQ(hub().ducks_leaderboard, 5);

  size_t mark = log_texts().size();
  backend.succeed(statistic_writes(backend, "ducks").back().index);
  run_frames(1);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"stat successfully initiated"});

  hub().InitLeaderBoard();
  mark = scene.log().lines().size();
  backend.fail_network(statistic_writes(backend, "ducks").back().index, "connection refused");
  run_frames(1);
  const std::vector<engine::LogLine>& lines = scene.log().lines();
  ASSERT_EQ(lines.size(), mark + 2);
  EXPECT_EQ(lines[mark], (engine::LogLine{engine::LogLevel::info, "init leaderboard error"}));
  EXPECT_EQ(lines[mark + 1], (engine::LogLine{engine::LogLevel::error,
                                              "/statistics/update: network error: connection refused"}));
  EXPECT_EQ(ducks_values_written(), (std::vector<int>{0, 0})) << "not retried";
}

TEST_F(DucksStatistic, EachClearedLevelSendsItsOwnCountFollowedByARefresh) {
  hub().ducks_leaderboard = 30;  // the value read is never added to what is sent
  for (int32_t count : {4, 6, 0}) {
    SCOPED_TRACE(count);
    const size_t first_new_request = backend.requests().size();
    hub().UpdateLeaderBoard(count);
    EXPECT_EQ(kinds_since(first_new_request), (std::vector<std::string>{"statistics/update", "leaderboard"}));
  }
  EXPECT_EQ(ducks_values_written(), (std::vector<int>{4, 6, 0}));

  const std::vector<platform::FakeRequest> writes = statistic_writes(backend, "ducks");
  const size_t mark = log_texts().size();
  backend.succeed(writes[0].index);
  backend.fail_network(writes[1].index);
  backend.succeed(writes[2].index);
  run_frames(1);
  EXPECT_EQ(log_since(mark),
            (std::vector<std::string>{"bounty successfully updated", "bounty successfully updated"}));
  EXPECT_EQ(ducks_values_written().size(), 3u) << "a failed write is not retried";
}

TEST_F(DucksStatistic, FailedReadsAreReadAgainFiveTimesWithDoublingPauses) {
  const double frame = 1.0 / 45.0;
  for (double pause : {1.0, 2.0, 4.0, 8.0, 16.0}) {
    SCOPED_TRACE(pause);
    const size_t reads = statistic_reads(backend, "ducks").size();
    const size_t mark = log_texts().size();
    backend.fail_network(latest_statistic_read(backend, "ducks"));
    run_frames(1);  // the error callback runs in this frame
    const double failed_at = now();
    EXPECT_EQ(log_since(mark), std::vector<std::string>{"get leaderboard error"});

    // Nothing before the pause is over, then exactly one read.
    while (statistic_reads(backend, "ducks").size() == reads && now() < failed_at + pause + 1.0)
      run_frames(1);
    ASSERT_EQ(statistic_reads(backend, "ducks").size(), reads + 1);
    EXPECT_GE(now() - failed_at, pause - 1e-6);
    EXPECT_LT(now() - failed_at, pause + frame + 1e-6);
  }

  // The sixth failure in a row is only logged.
  const size_t reads = statistic_reads(backend, "ducks").size();
  const size_t mark = log_texts().size();
  backend.fail_network(latest_statistic_read(backend, "ducks"));
  run_frames(45 * 60);
  EXPECT_EQ(log_since(mark), std::vector<std::string>{"get leaderboard error"});
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), reads);
  EXPECT_TRUE(ducks_values_written().empty()) << "a failed read writes nothing";
}

TEST_F(DucksStatistic, ASuccessfulReadStartsTheCountOfFailuresAfresh) {
  // Two failures, then the second re-read succeeds.
  backend.fail_network(latest_statistic_read(backend, "ducks"));
  run_frames(48);
  backend.fail_network(latest_statistic_read(backend, "ducks"));
  run_frames(93);
  const size_t reads = statistic_reads(backend, "ducks").size();
  ASSERT_EQ(reads, 3u);
  backend.succeed(latest_statistic_read(backend, "ducks"),
                  std::vector<platform::StatisticValue>{{"ducks", 2}});
  run_frames(1);
  ASSERT_EQ(hub().ducks_leaderboard, 2);

  // A later failed read (here the duck choice's) waits 1 s again, not 4 s, and the next 2 s.
  backend.fail_network(latest_statistic_read(backend, "duckchoice"));
  run_frames(44);
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), reads) << "paced, not read at once";
  run_frames(2);
  ASSERT_EQ(statistic_reads(backend, "ducks").size(), reads + 1);
  backend.fail_network(latest_statistic_read(backend, "ducks"));
  run_frames(48);
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), reads + 1);
  run_frames(46);
  EXPECT_EQ(statistic_reads(backend, "ducks").size(), reads + 2);
}

// Both start-up reads failing (the duck choice's error path asks for a "ducks" read too) still
// give five re-reads in all, one at a time, each 1, 2, 4, 8, 16 s after the failure before it.
TEST_F(DucksStatistic, BothFailedStartUpReadsShareOnePacerOfFiveRereads) {
  enum class ChoiceFails { same_frame, before_ducks, after_ducks, while_first_reread_in_flight };
  struct Case {
    const char* label;
    ChoiceFails when;
  };
  const Case cases[] = {
      {"both fail in one frame", ChoiceFails::same_frame},
      {"the duck choice fails first", ChoiceFails::before_ducks},
      {"the duck choice fails a frame after ducks", ChoiceFails::after_ducks},
      {"the duck choice fails while the first re-read is in flight",
       ChoiceFails::while_first_reread_in_flight},
  };
  bool first_case = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!std::exchange(first_case, false)) {
      // A fresh pair of reads, as after login, once a successful read has reset the count.
      hub().GetLeaderBoardstat();
      backend.succeed(latest_statistic_read(backend, "ducks"), std::vector<platform::StatisticValue>{});
      run_frames(1);
      hub().GetLeaderBoardstat();
      hub().GetDuckChoice();
    }
    const size_t choice = latest_statistic_read(backend, "duckchoice");
    const size_t ducks = latest_statistic_read(backend, "ducks");

    if (c.when == ChoiceFails::before_ducks) backend.fail_network(choice), run_frames(1);
    backend.fail_network(ducks);
    if (c.when == ChoiceFails::same_frame) backend.fail_network(choice);
    run_frames(1);
    std::vector<double> failed_at{now()};
    if (c.when == ChoiceFails::after_ducks) backend.fail_network(choice), run_frames(1);

    // A minute of frames; each re-read fails in the frame after it went out.
    std::vector<double> sent_at;
    size_t reads_seen = statistic_reads(backend, "ducks").size();
    const double end = now() + 60.0;
    while (now() < end) {
      run_frames(1);
      const std::vector<platform::FakeRequest> reads = statistic_reads(backend, "ducks");
      if (reads.size() == reads_seen) continue;
      ASSERT_EQ(reads.size(), reads_seen + 1) << "one re-read at a time";
      reads_seen = reads.size();
      sent_at.push_back(now());
      if (c.when == ChoiceFails::while_first_reread_in_flight && sent_at.size() == 1)
        backend.fail_network(choice), run_frames(1);
      backend.fail_network(reads.back().index);
      run_frames(1);
      failed_at.push_back(now());
    }

    const double frame = 1.0 / 45.0;
    const double pauses[] = {1.0, 2.0, 4.0, 8.0, 16.0};
    ASSERT_EQ(sent_at.size(), 5u);
    for (size_t n = 0; n < 5; ++n) {
      SCOPED_TRACE(n);
      EXPECT_GE(sent_at[n] - failed_at[n], pauses[n] - 1e-6);
      EXPECT_LT(sent_at[n] - failed_at[n], pauses[n] + frame + 1e-6);
    }
  }
}

}  // namespace

}  // namespace game
