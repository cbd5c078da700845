// One hidden real window shared by a test suite (opened once: the GL context is the slow part),
// and a fresh scene installed in it for every test. Without a display the tests are skipped:
// run them under xvfb-run, as scripts/test does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/render/window.h"

namespace render_test {

class WindowFixture : public ::testing::Test {
 protected:
  static bool has_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }
  static void SetUpTestSuite() {
    if (!has_display()) return;
    engine::register_engine_components();
    std::string error;
    engine::WindowOptions options;
    options.hidden = true;
    window_ = engine::Window::open(options, &error).release();
    ASSERT_NE(window_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  // Derived fixtures call this first and return when IsSkipped() or HasFatalFailure().
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_NE(window_, nullptr);
    scene = std::make_unique<engine::Scene>();
    window_->install(*scene);
  }
  void TearDown() override { scene.reset(); }

  static inline engine::Window* window_ = nullptr;
  std::unique_ptr<engine::Scene> scene;
};

}  // namespace render_test
