// The display name: the read after login (label and own row), and the name typed on the
// leaderboard panel, sent exactly as typed when it is 3 to 25 UTF-16 units long; the prompt line
// in green for a new name and in red for each kind of refusal, cleared when the player types.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/text.h"
#include "hub_fixture.h"
#include "support/repeated_text.h"

namespace game {

namespace {

using test::repeated;

// Follows the display name along its two ways into the hub: the profile read sent at login and the
// name typed on the leaderboard panel. SetUp logs in but leaves the profile and leaderboard reads
// unanswered, so each test decides what comes back and when. A typed name goes from
// InputField_text through UpdateDisplayName_LeaderboardUI() to the backend, and playername changes
// only with a successful answer. That answer also asks for a new leaderboard page, and the own row
// shows the name once the page has arrived.
class DisplayName : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("me-1");
  }
  static void set_label(const engine::ObjectRef& label, const std::string& text) {
    label->get_component<engine::Text>()->text = text;
  }
  void type(const std::string& text) { set_label(hub().InputField_text, text); }
  void set_prompt(const std::string& text) { set_label(hub().prompttext, text); }
  engine::Color prompt_color() const { return hub().prompttext->get_component<engine::Text>()->color; }
  // Compares the channels instead of one exact shade: 0.1, 0.6, 0.2 passes, while a yellow of 0.6,
  // 0.6, 0 fails because green is not twice the red.
  static bool greenish(engine::Color c) { return c.g > 0.45f && c.g > 2.0f * c.r && c.g > 1.5f * c.b; }
  // Pure red passes; an orange of 1, 0.5, 0 fails because 1 is not above 2.5 times 0.5.
  static bool reddish(engine::Color c) { return c.r > 0.6f && c.r > 2.5f * c.g && c.r > 2.5f * c.b; }
  std::string own_row_name() const {
    // The row's first child is its name cell. A page with the own entry must have been answered
    // before this is called.
    return hub().leaderboard_snapmyrect->transform().child(0).object().get_component<engine::Text>()->text;
  }
  void answer_page_with_own_entry() {
    // The page carries a different name for the player on purpose, so the own row's text shows
    // whether it came from playername.
    answer("leaderboard", std::vector<platform::LeaderboardEntry>{{"me-1", "at backend", 0, 4}});
  }
};

TEST_F(DisplayName, TypedNameIsSentOnlyWithThreeToTwentyFiveUnits) {
  // One code point in four UTF-8 bytes. Twelve of them and a letter make 12 * 2 + 1 = 25 units and
  // are sent, though that is 49 bytes; thirteen make 26 and are refused, though that is only 13
  // characters.
  const std::string duck = "\xF0\x9F\xA6\x86";  // two UTF-16 units
  struct Case {
    const char* label;
    std::string typed;
    bool sent;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"2 characters", "ab", false},
      {"3 characters", "abc", true},
      {"25 characters", repeated("q", 25), true},
      {"26 characters", repeated("q", 26), false},
      {"two spaces and two letters", "  jo", true},
      {"25 two-byte letters", repeated("\xC3\xA9", 25), true},
      {"12 emoji and a letter: 25 units", repeated(duck, 12) + "a", true},
      {"13 emoji: 26 units", repeated(duck, 13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one backend whose requests add up, so each case compares against its own
    // starting count.
    const size_t sent_before = backend.count("profile/display-name");
    hub().playername = "Old";
    // Emptied first, so the text checked below can only come from this call and not from the case
    // before.
    set_prompt("");
    type(c.typed);

    hub().UpdateDisplayName_LeaderboardUI();

    ASSERT_EQ(backend.count("profile/display-name") - sent_before, c.sent ? 1u : 0u);
    if (c.sent) {
      // Compared with the typed text unchanged: "  jo" keeps its two spaces, and without them it
      // would be too short to send.
      EXPECT_EQ(backend.last("profile/display-name").arguments, (nlohmann::json{{"display_name", c.typed}}));
      EXPECT_EQ(text_of(hub().prompttext), "");
    } else {
      EXPECT_EQ(text_of(hub().prompttext), "please use name between 3-25 chars");
      EXPECT_TRUE(reddish(prompt_color()));
    }
    EXPECT_EQ(hub().playername, "Old") << "nothing changes before an answer";
  }
}

TEST_F(DisplayName, AcceptedNameShowsOnTheLabelThePromptAndTheOwnRow) {
  type("Daisy");
  hub().UpdateDisplayName_LeaderboardUI();
  // Counted after the name is sent, so only a refresh caused by the answer adds to it.
  const size_t refreshes = backend.count("leaderboard");

  answer("profile/display-name", std::string("Daisy D."));  // the name as the backend stored it

  EXPECT_TRUE(shown(hub().UIdisplayname));
  // The answer differs from the typed "Daisy", so the label, playername and the row must all take
  // the backend's version.
  EXPECT_EQ(text_of(hub().UIdisplayname), "Daisy D.");
  EXPECT_EQ(hub().playername, "Daisy D.");
  EXPECT_EQ(text_of(hub().prompttext), "Yayy! New name!");
  EXPECT_TRUE(greenish(prompt_color())) << "success does not read as an error";
  ASSERT_EQ(backend.count("leaderboard"), refreshes + 1);
  answer_page_with_own_entry();
  EXPECT_EQ(own_row_name(), "Daisy D. (ME)");
}

// A name the backend refuses, or a change that never reached it, keeps the old name and says
// why in red.
TEST_F(DisplayName, RefusedNameKeepsTheOldOneAndSaysWhyInRed) {
  struct Case {
    const char* code;
    int status;
    const char* prompt;
  };
  // Two codes have a prompt of their own; the other two, a lost connection with status 0 and a
  // 429, share the general one.
  const Case cases[] = {
      {"display_name_taken", 409, "That name is taken."},
      {"invalid_display_name", 400, "That name can't be used. Try another."},
      {"network_error", 0, "The name was not saved. Please try again."},
      {"rate_limited", 429, "The name was not saved. Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    hub().playername = "Old";
    // Gives names such as "Name 0" and "Name 409", 6 to 8 units long, so each one passes the
    // length check and reaches the backend.
    type(std::string("Name ") + std::to_string(c.status));
    hub().UpdateDisplayName_LeaderboardUI();
    const size_t refreshes = backend.count("leaderboard");
    const size_t mark = log_texts().size();

    backend.fail(backend.last("profile/display-name").index,
                 platform::BackendError{"/profile/display-name", c.status, c.code, "refused"});
    run_frames(1);

    EXPECT_EQ(hub().playername, "Old");
    EXPECT_FALSE(shown(hub().UIdisplayname));
    EXPECT_EQ(text_of(hub().prompttext), c.prompt);
    EXPECT_TRUE(reddish(prompt_color()));
    EXPECT_EQ(backend.count("leaderboard"), refreshes);
    // A refusal is told to the player on the prompt only and adds no line to the log.
    EXPECT_TRUE(log_since(mark).empty());
  }
}

// The prompt is about the name as it was typed: a new keystroke takes it away, frames without
// one keep it.
TEST_F(DisplayName, PromptClearsWhenThePlayerTypesAgain) {
  struct Case {
    const char* label;
    std::string typed;
    std::function<void()> answer;
  };
  // A name that is too short gets its prompt at once and sends nothing, so its answer step is
  // empty.
  const Case cases[] = {
      {"too short", "ab", [] {}},
      {"new name", "Daisy", [this] { answer("profile/display-name", std::string("Daisy")); }},
      {"taken", "Donald",
       [this] {
         backend.fail(backend.last("profile/display-name").index,
                      platform::BackendError{"/profile/display-name", 409, "display_name_taken", "taken"});
         run_frames(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    type(c.typed);
    // Lets the hub see the typed text before the prompt appears, so the frames that follow bring
    // no new text.
    run_frames(1);
    hub().UpdateDisplayName_LeaderboardUI();
    c.answer();
    ASSERT_NE(text_of(hub().prompttext), "");
    run_frames(5);
    EXPECT_NE(text_of(hub().prompttext), "") << "nothing typed, the prompt stays";
    // Any change to the text counts, whatever its length: "ab" becoming "abx" clears the prompt
    // before anything is sent.
    type(c.typed + "x");
    run_frames(1);
    EXPECT_EQ(text_of(hub().prompttext), "");
  }
}

TEST_F(DisplayName, ConfirmationsInFlightApplyInTheOrderTheyAnswer) {
  type("First");
  hub().UpdateDisplayName_LeaderboardUI();
  // The index is kept right after each send, because both requests have the same kind and the next
  // one becomes the last.
  const size_t first = backend.last("profile/display-name").index;
  type("Second");
  hub().UpdateDisplayName_LeaderboardUI();
  const size_t second = backend.last("profile/display-name").index;

  backend.succeed(second, std::string("Second"));
  run_frames(1);
  backend.succeed(first, std::string("First"));
  run_frames(1);

  // The answer that arrives last wins, even though its request was sent first.
  EXPECT_EQ(hub().playername, "First");
  EXPECT_EQ(text_of(hub().UIdisplayname), "First");
}

TEST_F(DisplayName, ReadAfterLoginFillsTheLabelAndRebuildsTheList) {
  struct Case {
    const char* label;
    std::optional<std::string> name;
    std::string own_row;
  };
  const Case cases[] = {{"named", "Mallard", "Mallard (ME)"}, {"never named", std::nullopt, " (ME)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hub().UIdisplayname->set_active(false);
    // A known text on a hidden label shows whether the answer touched it: without a name it must
    // stay hidden and unchanged.
    set_label(hub().UIdisplayname, "scene text");
    hub().GetPlayerName();
    const size_t refreshes = backend.count("leaderboard");

    answer("profile", platform::Profile{"me-1", c.name});

    EXPECT_EQ(hub().playername, c.name);
    EXPECT_EQ(shown(hub().UIdisplayname), c.name.has_value());
    EXPECT_EQ(text_of(hub().UIdisplayname), c.name.value_or("scene text"));
    // The list is asked for again even when there is no name, and the own row then reads " (ME)"
    // alone.
    ASSERT_EQ(backend.count("leaderboard"), refreshes + 1);
    answer_page_with_own_entry();
    EXPECT_EQ(own_row_name(), c.own_row);
  }
}

TEST_F(DisplayName, FailedReadLeavesEverythingAsItWas) {
  const size_t refreshes = backend.count("leaderboard");
  // Fails the read that the login in SetUp sent, so playername is still in its initial, empty
  // state.
  backend.fail_network(backend.last("profile").index);
  run_frames(1);
  EXPECT_EQ(hub().playername, std::nullopt);
  EXPECT_FALSE(shown(hub().UIdisplayname));
  EXPECT_EQ(backend.count("leaderboard"), refreshes);
}

}  // namespace

}  // namespace game
