// A window that has just opened, before the game has drawn any frame in it, already shows the
// sky (the Environment's colours, blue at the top and pale at the horizon below) rather than
// black: read back from the X server under Xvfb, as the player would see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "engine/render/environment.h"
#include "engine/render/window.h"
#include "x11_grab.h"

namespace {

bool near(glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 0.06f; }

TEST(WindowFirstPicture, AWindowJustOpenedShowsTheSkyNotBlack) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  engine::WindowOptions options;
  options.width = 270;
  options.height = 480;
  auto window = engine::Window::open(options);
  ASSERT_TRUE(window) << window.error().message;
  const render_test::WindowPicture picture = render_test::grab_window((*window)->sdl_window());
  if (picture.pixels.empty()) GTEST_SKIP() << "not an X11 window";

  const engine::Environment sky;
  const glm::vec3 top = picture.at(picture.width / 2, 2),
                  bottom = picture.at(picture.width / 2, picture.height - 3);
  EXPECT_TRUE(near(top, glm::vec3(sky.sky_top))) << top.r << " " << top.g << " " << top.b;
  EXPECT_TRUE(near(bottom, glm::vec3(sky.sky_horizon))) << bottom.r << " " << bottom.g << " " << bottom.b;
  int dark = 0;
  for (const glm::vec3& p : picture.pixels) dark += p.r + p.g + p.b < 0.3f;
  EXPECT_EQ(dark, 0) << "black pixels in the first picture";
  // Lighter going down, as the sky is.
  float brightness = 0.0f;
  for (int y = 0; y < picture.height; y += picture.height / 8) {
    const glm::vec3 p = picture.at(picture.width / 2, y);
    EXPECT_GE(p.r + p.g + p.b, brightness - 0.02f) << "row " << y;
    brightness = p.r + p.g + p.b;
  }
}

}  // namespace
