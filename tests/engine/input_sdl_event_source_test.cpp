// SDL's event source on SDL's dummy video driver: events pushed onto SDL's own queue reach the
// touches, typed text, wheel, back key and inspector input through poll(), in order; the window and app
// events pause, resume, resize and quit, and a pause cancels the touches held into it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/sdl_event_source.h"
#include "support/sdl_events.h"

namespace {

using engine::TouchPhase;

// A 540x960 dummy window (one window point is one pixel) and the input queues a poll fills.
class SdlEventSourceTest : public ::testing::Test {
 protected:
  // The hint has to be set before the video subsystem starts, because SDL picks its driver then. A
  // failed ASSERT in SetUp skips the test body, but TearDown still runs, possibly with a null
  // window.
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // The expected positions rely on the height of 960: SDL counts y down from the top, the engine
    // up from the bottom, so a y of 200 becomes 960 - 200 = 760.
    window = SDL_CreateWindow("events", 0, 0, 540, 960, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Opening a window can queue events of its own; left there, they would be mixed into the first
    // poll and upset its report.
    drain();
  }
  void TearDown() override {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  static void drain() {
    // Pumping first moves what the driver still holds into the queue, so the flush removes that as
    // well.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // SDL_PushEvent returns 1 when the event is queued and 0 when a filter drops it. A failed ASSERT
  // leaves this helper, not the calling test.
  static void push(std::vector<SDL_Event> events) {
    for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  engine::InputTargets targets() { return {touches, text, wheel, debug, keys}; }
  // The touch events the poll delivered, as the next frame sees them.
  const std::vector<engine::Touch>& frame_events() {
    touches.begin_frame();
    return touches.frame_events();
  }

  SDL_Window* window = nullptr;
  engine::TouchInput touches;
  engine::TextInput text;
  engine::WheelInput wheel;
  engine::DebugInput debug;
  engine::KeyInput keys;
};

SDL_Event mouse(Uint32 type, int x, int y) { return ducktrail::test_support::mouse_event(type, x, y); }
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  return ducktrail::test_support::finger_event(type, id, x, y);
}
SDL_Event key(SDL_Keycode sym, bool repeat = false) {
  return ducktrail::test_support::key_down_event(sym, repeat);
}
SDL_Event typed(const char* utf8) { return ducktrail::test_support::text_event(utf8); }
SDL_Event wheel_turn(float notches) { return ducktrail::test_support::wheel_event(notches); }
using ducktrail::test_support::plain_event;
using ducktrail::test_support::window_event;
SDL_Event plain(Uint32 type) { return plain_event(type); }

// Ten events of different kinds go into one poll: five become touch events, four text edits and
// one a wheel turn. Order is checked within each input, not between them.
TEST_F(SdlEventSourceTest, QueuedEventsReachTouchesTextAndWheelInOrder) {
  engine::SdlEventSource source(window);
  text.set_wants_text(true);
  push({mouse(SDL_MOUSEBUTTONDOWN, 100, 200), finger(SDL_FINGERDOWN, 5, 0.25f, 0.5f),
        mouse(SDL_MOUSEMOTION, 120, 260), typed("Ente"), key(SDLK_BACKSPACE), typed("n"), key(SDLK_RETURN),
        wheel_turn(2.0f), finger(SDL_FINGERUP, 5, 0.25f, 0.5f), mouse(SDL_MOUSEBUTTONUP, 130, 300)});
  const engine::PollReport report = source.poll(targets());
  EXPECT_TRUE(report.had_events);
  EXPECT_FALSE(report.resized || report.resumed || source.paused() || source.quit_requested());

  struct Expected {
    int index;
    TouchPhase phase;
    glm::vec2 position;  // pixels from the bottom left
  };
  // Mouse (100, 200) becomes (100, 960 - 200) = (100, 760). The finger's coordinates are fractions
  // of the window: 0.25 * 540 = 135 and 960 - 0.5 * 960 = 480. The mouse holds touch index 0 and
  // the finger, pressed second, gets 1, so their releases are told apart.
  const Expected expected[] = {{0, TouchPhase::began, {100, 760}},
                               {1, TouchPhase::began, {135, 480}},
                               {0, TouchPhase::moved, {120, 700}},
                               {1, TouchPhase::ended, {135, 480}},
                               {0, TouchPhase::ended, {130, 660}}};
  const auto& events = frame_events();
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].index, expected[i].index);
    EXPECT_EQ(events[i].phase, expected[i].phase);
    EXPECT_EQ(events[i].position, expected[i].position);
  }
  // A typed string arrives as one edit however many characters it has, while Backspace and Return
  // come as edits of their own kind between the strings.
  const auto edits = text.take();
  ASSERT_EQ(edits.size(), 4u);
  EXPECT_EQ(edits[0].text, "Ente");
  EXPECT_EQ(edits[1].kind, engine::TextEdit::Kind::backspace);
  EXPECT_EQ(edits[2].text, "n");
  EXPECT_EQ(edits[3].kind, engine::TextEdit::Kind::submit);
  const auto turns = wheel.take();
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].notches, glm::vec2(0.0f, 2.0f));

  EXPECT_FALSE(source.poll(targets()).had_events) << "the queue is empty now";
}

// Every case starts with a held mouse press, so an interruption shows up as a canceled touch,
// while a resize or quit leaves the press at began. Losing focus interrupts without pausing.
// Minimising and restoring within one poll ends unpaused, yet still reports resumed and cancels
// the touch.
TEST_F(SdlEventSourceTest, WindowAndAppEventsPauseResumeResizeQuitAndInterrupt) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;  // after a mouse press at (10, 10)
    bool paused, resumed, resized, quit;
    bool interrupted;  // the player's attention went elsewhere
    std::vector<TouchPhase> touch_phases;
  };
  // The close case queues a mouse release behind the close event; that no ended phase appears
  // shows the poll stopped at the close.
  const Case cases[] = {
      {"minimised",
       {window_event(SDL_WINDOWEVENT_MINIMIZED)},
       true,
       false,
       false,
       false,
       true,
       {TouchPhase::began, TouchPhase::canceled}},
      {"minimised and restored in one poll",
       {window_event(SDL_WINDOWEVENT_MINIMIZED), window_event(SDL_WINDOWEVENT_RESTORED)},
       false,
       true,
       false,
       false,
       true,
       {TouchPhase::began, TouchPhase::canceled}},
      {"to the background and back",
       {plain(SDL_APP_WILLENTERBACKGROUND), plain(SDL_APP_DIDENTERBACKGROUND),
        plain(SDL_APP_DIDENTERFOREGROUND)},
       false,
       true,
       false,
       false,
       true,
       {TouchPhase::began, TouchPhase::canceled}},
      {"focus lost",
       {window_event(SDL_WINDOWEVENT_FOCUS_LOST)},
       false,
       false,
       false,
       false,
       true,
       {TouchPhase::began, TouchPhase::canceled}},
      {"resized",
       {window_event(SDL_WINDOWEVENT_SIZE_CHANGED)},
       false,
       false,
       true,
       false,
       false,
       {TouchPhase::began}},
      {"closed: what follows stays queued",
       {window_event(SDL_WINDOWEVENT_CLOSE), mouse(SDL_MOUSEBUTTONUP, 10, 10)},
       false,
       false,
       false,
       true,
       false,
       {TouchPhase::began}},
      {"quit", {plain(SDL_QUIT)}, false, false, false, true, false, {TouchPhase::began}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears events a previous case left queued, such as the release behind the close event. The
    // fresh source and touches likewise drop that case's paused and quit state and its held press.
    drain();
    engine::SdlEventSource source(window);
    touches = {};
    push({mouse(SDL_MOUSEBUTTONDOWN, 10, 10)});
    push(c.events);
    const engine::PollReport report = source.poll(targets());
    EXPECT_EQ(source.paused(), c.paused);
    EXPECT_EQ(report.resumed, c.resumed);
    EXPECT_EQ(report.resized, c.resized);
    EXPECT_EQ(source.quit_requested(), c.quit);
    EXPECT_EQ(report.interrupted, c.interrupted);
    std::vector<TouchPhase> phases;
    for (const engine::Touch& touch : frame_events()) phases.push_back(touch.phase);
    EXPECT_EQ(phases, c.touch_phases);
    // Resumed, resized and interrupted are one-time news of a single poll, unlike paused() and
    // quit_requested(), which are asked of the source.
    const engine::PollReport next = source.poll(targets());
    EXPECT_FALSE(next.resumed || next.resized || next.interrupted) << "reported once";
  }
}

TEST_F(SdlEventSourceTest, InspectorSeesThePointerWithoutAPressAndCountsF1) {
  engine::SdlEventSource source(window);
  push({mouse(SDL_MOUSEMOTION, 10, 20)});
  (void)source.poll(targets());
  ASSERT_TRUE(debug.pointer());
  EXPECT_EQ(*debug.pointer(), glm::vec2(10, 940));
  EXPECT_FALSE(debug.button_down());
  EXPECT_TRUE(frame_events().empty()) << "a pointer without a press is no touch";

  // Three F1 events, the middle one an auto-repeat, give a count of 2; taking the count resets it
  // to 0.
  push({mouse(SDL_MOUSEBUTTONDOWN, 30, 40), key(SDLK_F1), key(SDLK_F1, /*repeat=*/true), key(SDLK_F1)});
  (void)source.poll(targets());
  EXPECT_TRUE(debug.button_down());
  EXPECT_EQ(*debug.pointer(), glm::vec2(30, 920));
  EXPECT_EQ(debug.take_inspector_key_presses(), 2) << "a held key counts once";
  EXPECT_EQ(debug.take_inspector_key_presses(), 0);

  push({mouse(SDL_MOUSEBUTTONUP, 30, 40), window_event(SDL_WINDOWEVENT_LEAVE)});
  (void)source.poll(targets());
  EXPECT_FALSE(debug.button_down());
  EXPECT_FALSE(debug.pointer()) << "outside the window";
}

TEST_F(SdlEventSourceTest, EscapeAndThePhonesBackButtonAreBackPressesAlsoWhileTyping) {
  engine::SdlEventSource source(window);
  struct Case {
    const char* name;
    bool typing;
  };
  for (const Case c : {Case{"no field focused", false}, Case{"a field focused", true}}) {
    SCOPED_TRACE(c.name);
    text.set_wants_text(c.typing);
    // Of the five key events, the first Escape and the back key count as back presses, the repeat
    // and the letter count for nothing here, and F1 goes to the inspector.
    push({key(SDLK_ESCAPE), key(SDLK_ESCAPE, /*repeat=*/true), key(SDLK_AC_BACK), key(SDLK_a), key(SDLK_F1)});
    (void)source.poll(targets());
    EXPECT_EQ(keys.take_back_presses(), 2) << "Escape and back count, a held key's repeat does not";
    EXPECT_EQ(keys.take_back_presses(), 0) << "taken once";
    EXPECT_EQ(debug.take_inspector_key_presses(), 1);
  }
  text.set_wants_text(false);
}

TEST_F(SdlEventSourceTest, WaitingPollReturnsWithTheFirstEventOrEmptyHanded) {
  engine::SdlEventSource source(window);
  EXPECT_FALSE(source.poll(targets(), 20).had_events);
  push({mouse(SDL_MOUSEBUTTONDOWN, 10, 10)});
  // The press is already queued, so the long limit should not be used up; the test checks the
  // delivery, not the time taken.
  EXPECT_TRUE(source.poll(targets(), 1000).had_events);
  EXPECT_EQ(frame_events().size(), 1u);
}

}  // namespace
