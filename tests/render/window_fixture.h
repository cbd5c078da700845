// One hidden real window with its window loop shared by a test suite (opened once: the GL
// context is the slow part), and a fresh scene installed in it for every test. Without a display the tests
// are skipped: run them under xvfb-run, as scripts/test does.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/input/sdl_event_source.h"
#include "engine/window_loop.h"

namespace render_test {

class WindowFixture : public ::testing::Test {
 protected:
  static bool has_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }
  static void SetUpTestSuite() {
    if (!has_display()) return;
    engine::register_engine_components();
    engine::WindowOptions options;
    options.hidden = true;
    auto opened = engine::WindowLoop::open(options);
    ASSERT_TRUE(opened) << opened.error().message;
    loop_ = opened->release();
    window_ = &loop_->window();
  }
  static void TearDownTestSuite() {
    delete loop_;
    loop_ = nullptr;
    window_ = nullptr;
  }
  // Derived fixtures call this first and return when IsSkipped() or HasFatalFailure().
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_NE(loop_, nullptr);
    scene = std::make_unique<engine::Scene>();
    loop_->install(*scene);
  }
  void TearDown() override { scene.reset(); }

  // Hands one event to the loop's event source, as its poll would.
  static void push(engine::WindowLoop& loop, engine::Scene& scene, SDL_Event event) {
    dynamic_cast<engine::SdlEventSource&>(loop.events())
        .handle(event, engine::WindowLoop::input_targets(scene));
  }

  static inline engine::WindowLoop* loop_ = nullptr;
  static inline engine::Window* window_ = nullptr;  // the loop's
  std::unique_ptr<engine::Scene> scene;
};

}  // namespace render_test
