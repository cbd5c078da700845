// The replay script format: what parses (touches of finger 0 in the old form, of any finger
// 0 to 9 in the new), and that every bad line is refused naming its line.
#include "app/game/input_replay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The script's frames run 12, 3, 10, 12 and must come back as 3, 10, 12, 12. The comment and the
// blank line yield no event, so six lines of text give four events.
TEST(InputReplay, ParsesTouchesAndPressesInFrameOrder) {
  std::istringstream in(
      "# a comment\n"
      "\n"
      "12 touch moved 300.5 400\n"
      "3 press Pressstart\n"
      "10 touch began 270 500\n"
      "12 touch ended 300.5 400\n");
  auto script = app::parse_replay(in);
  // A failed parse ends the test here, before script-> is used below. The streamed error() is
  // evaluated only on that failure.
  ASSERT_TRUE(script) << script.error().message;
  ASSERT_EQ(script->events.size(), 4u);
  EXPECT_EQ(script->events[0].frame, 3u);
  EXPECT_EQ(script->events[0].kind, app::ReplayEvent::Kind::press);
  EXPECT_EQ(script->events[0].operation, "Pressstart");
  EXPECT_EQ(script->events[1].phase, engine::TouchPhase::began);
  // Events of one frame keep their order in the file.
  EXPECT_EQ(script->events[2].phase, engine::TouchPhase::moved);
  EXPECT_FLOAT_EQ(script->events[2].position.x, 300.5f);
  EXPECT_EQ(script->events[3].phase, engine::TouchPhase::ended);
  // The highest frame in the script, here shared by the moved and ended touches.
  EXPECT_EQ(script->last_frame(), 12u);
  for (const app::ReplayEvent& event : script->events)
    EXPECT_EQ(event.finger, 0) << "the old form is finger 0";
}

// The word after "touch" decides the form: a number names the finger, while a phase there, as in
// the fourth line, leaves it at 0.
TEST(InputReplay, TouchesNameTheirFinger) {
  std::istringstream in(
      "4 touch 1 began 500 300\n"
      "4 touch 0 moved 120 300\n"
      "5 touch 9 canceled 1 2\n"
      "6 touch ended 120 300\n");
  auto script = app::parse_replay(in);
  ASSERT_TRUE(script) << script.error().message;
  struct Expected {
    int finger;
    engine::TouchPhase phase;
    float x;
  };
  // The script is already in frame order, so row i describes its line i + 1; the two touches of
  // frame 4 must not swap.
  const Expected expected[] = {{1, engine::TouchPhase::began, 500},
                               {0, engine::TouchPhase::moved, 120},
                               {9, engine::TouchPhase::canceled, 1},
                               {0, engine::TouchPhase::ended, 120}};
  // The sizes must match before the loop indexes both arrays with i.
  ASSERT_EQ(script->events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(script->events[i].finger, expected[i].finger);
    EXPECT_EQ(script->events[i].phase, expected[i].phase);
    EXPECT_FLOAT_EQ(script->events[i].position.x, expected[i].x);
  }
}

TEST(InputReplay, RefusesBadLinesNamingThem) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Whole numbers after "touch" are taken as a finger and range-checked, so 10 and -1 get the
  // finger message. "1.5" is refused as a phase instead, and in "1 1 began" the second 1 stands
  // where the phase belongs. The two-line case has a good first line, which shows that lines count
  // from 1.
  const Case cases[] = {
      {"x touch began 1 2", "line 1: expected a frame number"},
      {"-4 touch began 1 2", "line 1: expected a frame number"},
      {"5", "line 1: expected \"touch\" or \"press\""},
      {"5 swipe 1 2", "unknown event \"swipe\""},
      {"5 touch pressed 1 2", "unknown touch phase \"pressed\""},
      {"5 touch began 1", "expected x and y"},
      {"5 press", "expected an operation name"},
      {"1 press Pressstart\n5 touch began 1 2 3", "line 2: unexpected text after the event"},
      {"5 touch 10 began 1 2", "finger 10 is not one of 0 to 9"},
      {"5 touch -1 began 1 2", "finger -1 is not one of 0 to 9"},
      {"5 touch 1", "expected a touch phase after the finger"},
      {"5 touch 1 pressed 1 2", "unknown touch phase \"pressed\""},
      {"5 touch 1 1 began 1 2", "unknown touch phase \"1\""},
      {"5 touch 1.5 began 1 2", "unknown touch phase \"1.5\""},
      {"5 touch 1 began 1", "expected x and y"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    auto script = app::parse_replay(in);
    ASSERT_FALSE(script) << c.text;
    // Each expected text need only occur somewhere in the message, so a case pins the line number
    // only where it spells it out.
    EXPECT_NE(script.error().message.find(c.expected), std::string::npos)
        << c.text << " gave: " << script.error().message;
  }
}

}  // namespace
