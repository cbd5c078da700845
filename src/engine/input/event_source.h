// Where the platform's events enter the engine. An event source turns them into the scene's
// input (touches, typed text, wheel turns, the back key, the inspector's pointer and key) and keeps what they
// say about the app itself: asked to quit, gone to the background or minimised, resized. The
// window loop polls it at the start of every frame (frame step 1 reads what it delivered).
// SdlEventSource (sdl_event_source.h) is the implementation for every platform SDL serves.
#pragma once

#include "engine/input/debug_input.h"
#include "engine/input/key_input.h"
#include "engine/input/text_input.h"
#include "engine/input/touch_input.h"
#include "engine/input/wheel_input.h"

namespace engine {

// The scene's input queues that a poll fills.
struct InputTargets {
  TouchInput& touches;
  TextInput& text;
  WheelInput& wheel;
  DebugInput& debug;
  KeyInput& keys;
};

// What happened to the app since the previous poll, besides input.
struct PollReport {
  bool had_events = false;  // anything at all came in during this poll
  bool resized = false;     // the window's size changed: the caller refreshes its drawing surface
  bool resumed = false;     // back from the background: the time away must not count
  // The app lost the player's attention: the window lost the input focus, was minimised or went
  // to the background. A game pauses its run here.
  bool interrupted = false;
};

class EventSource {
 public:
  virtual ~EventSource() = default;

  // Delivers the pending events in order. With wait_ms > 0 and nothing pending, first waits up
  // to that long for one (while paused, so an idle app sleeps). Stops once quitting.
  virtual PollReport poll(const InputTargets& targets, int wait_ms = 0) = 0;

  // The user asked the app to close; it stays asked.
  virtual bool quit_requested() const = 0;
  // In the background or minimised: no frame should run. Touches held into a pause are
  // cancelled when it begins.
  virtual bool paused() const = 0;

  // Turns the platform's text entry (on-screen keyboard, IME) on or off; the window loop makes
  // it follow TextInput::wants_text().
  virtual void set_text_input(bool on) = 0;
};

}  // namespace engine
