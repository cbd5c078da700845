// A real window under Xvfb: the test scene drawn and checked by pixel regions (sky gradient,
// ground, the red box left and the blue sphere right of centre, flat lit faces), camera layers
// and the pass over the UI, the missing-texture stand-in, screenshots, and the window loop with
// SDL's event source (mouse and fingers to touches, text, pause while minimised, frame pacing).
#include "engine/render/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <glm/gtx/string_cast.hpp>

#include "engine/core/game_object.h"
#include "engine/input/app_interruptions.h"
#include "engine/input/text_input.h"
#include "engine/input/wheel_input.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_source.h"
#include "render_test_scene.h"
#include "support/sdl_events.h"
#include "support/temporary_folder.h"
#include "window_fixture.h"

using engine::Camera;
using engine::Color;
using engine::RgbaImage;
using engine::Scene;
using engine::TouchPhase;
using render_test::add_renderer;
using render_test::build_test_scene;
using render_test::project;

namespace {

// Tests fill the fixture's fresh scene, run frames through the shared loop and read the picture
// back. Expected places come from projecting world points through the main camera. Screen points
// and image rows both count upwards from the bottom, so a projected point can be used directly to
// sample the image. The window outlives each test, so a test that changes it has to put it back.
class WindowTest : public render_test::WindowFixture {
 protected:
  // Nothing is checked for null here, so the scene must already hold a "Main Camera" with a Camera
  // component: call build_test_scene first.
  Camera& main_camera() { return *scene->find("Main Camera")->get_component<Camera>(); }
  glm::vec2 screen() const { return glm::vec2(window_->drawable_size()); }
  // Returns the picture after the last of the frames. A frame that reports false, as after a close
  // request, fails the test but does not stop the loop.
  RgbaImage draw(int frames = 2) {
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(loop_->run_frame(*scene));
    return window_->read_pixels();
  }
  // Mean colour of a small square around a screen point.
  static glm::vec4 around(const RgbaImage& image, glm::vec2 point, int radius = 3) {
    glm::vec4 sum(0.0f);
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        // Near an edge the border pixel is counted again instead of reading outside the image, so
        // n is the full square: 49 samples for radius 3.
        const int x = std::clamp(static_cast<int>(point.x) + dx, 0, image.width - 1);
        const int y = std::clamp(static_cast<int>(point.y) + dy, 0, image.height - 1);
        sum += image.pixel(x, y);
        ++n;
      }
    return sum / static_cast<float>(n);
  }
};

// The ratios test hue as well as strength: (0.5, 0.2, 0.2) passes because 0.5 exceeds 0.4, while
// white fails because 1 does not exceed 2.
bool reddish(glm::vec4 c) { return c.r > 0.45f && c.r > 2.0f * c.g && c.r > 2.0f * c.b; }
// The ratios keep pale sky out: (0.7, 0.8, 0.95) fails, as 0.95 is less than 1.6 times 0.7.
bool bluish(glm::vec4 c) { return c.b > 0.45f && c.b > 1.6f * c.r && c.b > 1.3f * c.g; }
bool greenish(glm::vec4 c) { return c.g > 0.4f && c.g > 1.4f * c.r && c.g > 1.4f * c.b; }

TEST_F(WindowTest, TestSceneShowsSkyGroundAndObjectsWhereTheyBelong) {
  build_test_scene(*scene);
  const RgbaImage image = draw();
  const glm::vec2 s = screen();
  ASSERT_EQ(image.width, static_cast<int>(s.x));

  // At 10000 units away a few units of height no longer matter, so this point lands practically on
  // the horizon.
  const float horizon = project(main_camera(), s, {0.0f, 4.0f, 10000.0f}).y;
  // Keeps the two sky samples apart: one is centred 6 pixels above the horizon, the other 4 pixels
  // below the top edge, and each reaches 3 pixels around its centre.
  ASSERT_LT(horizon, s.y - 40.0f);
  const glm::vec4 sky_top = around(image, {s.x * 0.5f, s.y - 4.0f});
  const glm::vec4 sky_low = around(image, {s.x * 0.5f, horizon + 6.0f});
  EXPECT_GT(sky_top.b, sky_top.r + 0.3f) << "deep blue overhead";
  EXPECT_GT(sky_low.r, sky_top.r + 0.1f) << "paler towards the horizon";
  EXPECT_TRUE(greenish(around(image, {s.x * 0.5f, s.y * 0.1f}))) << "ground in front of the camera";

  // The box stands at -x, the sphere at +x: left and right of the screen in a left-handed view.
  const glm::vec2 box = project(main_camera(), s, {-2.0f, 0.75f, -0.75f});
  // Aimed at the sphere's centre, which projects inside its outline; the box is aimed at through
  // the middle of its front face at z = -0.75.
  const glm::vec2 sphere = project(main_camera(), s, {2.0f, 0.75f, 0.0f});
  EXPECT_LT(box.x, s.x * 0.5f);
  EXPECT_GT(sphere.x, s.x * 0.5f);
  EXPECT_TRUE(reddish(around(image, box))) << glm::to_string(around(image, box));
  EXPECT_TRUE(bluish(around(image, sphere))) << glm::to_string(around(image, sphere));
  // Reflects the box's place about the middle of the screen: x = 150 of 540 becomes 390. A picture
  // flipped left to right would show red there.
  EXPECT_FALSE(reddish(around(image, {s.x - box.x, box.y}))) << "nothing red mirrored to the right";

  // Flat shading: the box's top and front faces are evenly lit inside, and differ from each other.
  const glm::vec2 top = project(main_camera(), s, {-2.0f, 1.5f, 0.0f});
  // Two spots on the same front face, 0.6 apart in x and 0.7 in y. Shading that varied across the
  // face would give them different reds.
  const glm::vec2 front_a = project(main_camera(), s, {-2.3f, 0.4f, -0.75f});
  const glm::vec2 front_b = project(main_camera(), s, {-1.7f, 1.1f, -0.75f});
  const glm::vec4 top_colour = around(image, top, 2), a = around(image, front_a, 2),
                  b = around(image, front_b, 2);
  EXPECT_NEAR(a.r, b.r, 0.02f) << "one flat colour across a face";
  // The absolute difference leaves open which face is the lighter one; only equal shading fails.
  EXPECT_GT(std::abs(top_colour.r - a.r), 0.04f) << "faces turned differently to the sun differ";

  // The screenshot file holds exactly the frame.
  const ducktrail::test_support::TemporaryFolder folder;
  const auto png = folder / "frame.png";
  // No frame may run between reading the image and saving, or the file would hold a later picture
  // than the one compared below.
  auto saved = window_->save_screenshot(png);
  ASSERT_TRUE(saved) << saved.error().message;
  auto loaded = engine::load_texture_image(engine::TextureRef{png.string()});
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Compares all the pixel data, so a file with its rows upside down or its colours converted on
  // the way would fail too.
  EXPECT_EQ(loaded->rgba, image.rgba);
}

TEST_F(WindowTest, ScreenshotToAnUnwritablePlaceFailsAndLeavesNothing) {
  build_test_scene(*scene);
  draw(1);
  const ducktrail::test_support::TemporaryFolder folder;
  // The missing parent folder makes the write fail. That it is still missing afterwards shows that
  // saving does not create folders on its own.
  const auto png = folder / "no_such_dir" / "shot.png";
  auto saved = window_->save_screenshot(png);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("shot.png"), std::string::npos) << saved.error().message;
  EXPECT_FALSE(std::filesystem::exists(png.parent_path()));
}

TEST_F(WindowTest, MirroredObjectsShowTheirOutsideFaces) {
  // A box is symmetric: mirrored along x it must look exactly the same, not show its inside.
  build_test_scene(*scene);
  const glm::vec2 s = screen();
  // One point each on the top, front and right faces of the box, which reaches from -2.75 to -1.25
  // in x and up to 1.5 in y.
  const std::vector<glm::vec3> points = {{-2.0f, 1.5f, 0.0f}, {-2.3f, 0.6f, -0.75f}, {-1.25f, 0.75f, 0.2f}};
  auto samples = [&](const RgbaImage& image) {
    std::vector<glm::vec4> colours;
    for (glm::vec3 p : points) colours.push_back(around(image, project(main_camera(), s, p), 2));
    return colours;
  };
  const auto plain = samples(draw());
  // The size stays 1.5 and only the signs change: one, two and three negative axes. An odd number
  // turns the triangles' winding around (determinant -3.375), which would make face culling keep
  // the inside; two negatives amount to a half turn and must leave the winding alone.
  for (glm::vec3 scale : {glm::vec3(-1.5f, 1.5f, 1.5f), glm::vec3(1.5f, -1.5f, -1.5f), glm::vec3(-1.5f)}) {
    SCOPED_TRACE(glm::to_string(scale));
    scene->find("RedBox")->transform().set_local_scale(scale);
    const auto mirrored = samples(draw());
    // The distance is taken over all four channels, so this limit is tight: a face lit by a normal
    // pointing the wrong way would go past it.
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_LT(glm::length(mirrored[i] - plain[i]), 0.02f)
          << "face " << i << ": " << glm::to_string(mirrored[i]) << " vs " << glm::to_string(plain[i]);
  }
}

TEST_F(WindowTest, CamerasDrawTheirLayerAndTheOverUiPassDrawsLast) {
  build_test_scene(*scene);
  // A yellow box on layer 1 right in front of the main camera: only a layer-1 camera shows it.
  auto& yellow = add_renderer(*scene, "Yellow", "box", {0.0f, 3.0f, -6.0f}, {0.8f, 0.8f, 0.8f},
                              {1.0f, 0.9f, 0.1f, 1.0f});
  yellow.layer = 1;
  engine::ObjectRef ui_camera = scene->create_object("Grant Camera");
  ui_camera->transform().set_position({0.0f, 3.0f, -12.0f});
  auto& over = ui_camera->add_component<Camera>();
  over.draw_over_ui = true;
  over.culling_layer = 1;
  // Switched off for the first picture, so that one shows what the main camera draws alone.
  ui_camera->set_active(false);

  const glm::vec2 s = screen();
  const glm::vec2 centre = project(main_camera(), s, {0.0f, 3.0f, -6.0f});
  auto yellowish = [](glm::vec4 c) { return c.r > 0.6f && c.g > 0.5f && c.b < 0.35f; };
  RgbaImage image = draw();
  EXPECT_FALSE(yellowish(around(image, centre))) << "the main camera skips layer 1";
  // Ground, red box and blue sphere; the yellow box on layer 1 is not counted as drawn.
  EXPECT_EQ(scene->system<engine::Renderer>()->last_stats().drawn, 3);

  ui_camera->set_active(true);
  image = draw();
  // This camera is at the yellow box's x and y and 6 units in front of it, so the box falls in the
  // middle of the screen, not at the point projected through the main camera.
  EXPECT_TRUE(yellowish(around(image, s * 0.5f))) << "the layer-1 camera looks straight at it";
  EXPECT_TRUE(reddish(around(image, project(main_camera(), s, {-2.0f, 0.75f, -0.75f}))))
      << "the world stays drawn under the over-UI pass";
  EXPECT_TRUE(bluish(around(image, project(main_camera(), s, {2.0f, 0.75f, 0.0f}))));
}

// Collects the engine's diagnostics while alive.
class WarningCapture {
 public:
  // Joins the default logger's sinks, so messages logged from here on are kept in memory as well
  // as going where they went before.
  WarningCapture() { spdlog::default_logger()->sinks().push_back(sink_); }
  // Removes exactly this sink, found by pointer. Left in place, the logger would share ownership
  // of it and go on filling it during later tests.
  ~WarningCapture() { std::erase(spdlog::default_logger()->sinks(), sink_); }
  // Counts lines, not occurrences: a line with the text in it twice adds one.
  int lines_mentioning(const std::string& text) const {
    int count = 0;
    for (const std::string& line : sink_->last_formatted()) count += line.find(text) != std::string::npos;
    return count;
  }

 private:
  // The ring keeps the last 256 messages and drops older ones, so a count is exact only while a
  // test logs no more than that.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
};

TEST_F(WindowTest, MissingTextureShowsTheCheckerboardAndWarnsOnce) {
  // Starts before the scene is built, so a warning given at any point from set-up to drawing is
  // counted.
  WarningCapture warnings;
  build_test_scene(*scene);
  engine::Material broken;
  broken.set_texture("_MainTex", engine::TextureRef{"textures/not_there.png"});
  scene->extension<engine::MaterialLibrary>().add("broken", broken);
  // Two objects with the same broken material over three frames make six uses of the texture,
  // which must still give a single warning.
  for (float x : {-1.0f, 1.0f}) {
    auto& r = add_renderer(*scene, "Broken", "box", {x, 3.0f, -6.0f}, {0.9f, 0.9f, 0.9f}, Color(1.0f));
    r.material_name = "broken";
  }
  const RgbaImage image = draw(3);
  EXPECT_EQ(warnings.lines_mentioning("textures/not_there.png"), 1);
  int magenta = 0, pixels = 0;
  // The middle of the left box's front face: z is -6 less half of the 0.9 edge.
  const glm::vec2 at = project(main_camera(), screen(), {-1.0f, 3.0f, -6.45f});
  // A square of 25 by 25 pixels, 625 in all, so the limits below ask for more than 125 and fewer
  // than 500 magenta ones. One plain colour fails on one side or the other.
  for (int dy = -12; dy <= 12; ++dy)
    for (int dx = -12; dx <= 12; ++dx, ++pixels) {
      const glm::vec4 c = image.pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
      magenta += c.r > 0.5f && c.b > 0.5f && c.g < 0.3f;
    }
  EXPECT_GT(magenta, pixels / 5) << "magenta squares on the stand-in";
  EXPECT_LT(magenta, pixels * 4 / 5) << "alternating with white";
}

TEST_F(WindowTest, WaterMovesAndVariesInShade) {
  build_test_scene(*scene);
  engine::Material water;
  water.shader = "water";
  water.color = {0.2f, 0.55f, 0.85f, 1.0f};
  scene->extension<engine::MaterialLibrary>().add("water", water);
  scene->find("Ground")->get_component<engine::MeshRenderer>()->material_name = "water";
  scene->find("Ground")->get_component<engine::MeshRenderer>()->color_tint = Color(1.0f);
  // With vsync off and a target of 20, frames are about 50 ms apart. The six frames between the
  // two pictures then cover some 300 ms, enough for the waves to move visibly; unpaced frames
  // would pass in a few milliseconds.
  scene->clock().set_vsync_count(0);
  scene->clock().set_target_frame_rate(20);

  const glm::vec2 s = screen();
  // Samples every sixth pixel in the lowest quarter of the screen, 20 pixels in from the sides. At
  // 540 by 960 that is 84 columns by 37 rows, 3108 samples. The order is fixed, so the same index
  // means the same pixel in two pictures.
  auto water_patch = [&](const RgbaImage& image) {
    std::vector<glm::vec4> patch;
    for (int y = 20; y < static_cast<int>(s.y * 0.25f); y += 6)
      for (int x = 20; x < static_cast<int>(s.x) - 20; x += 6) patch.push_back(image.pixel(x, y));
    return patch;
  };
  const auto before = water_patch(draw(2));
  // The extremes start the wrong way round so that the first sample replaces both.
  float lightest = 0.0f, darkest = 1.0f;
  for (const glm::vec4& c : before) {
    EXPECT_GT(c.b, c.r) << "water is blue";
    lightest = std::max(lightest, c.b);
    darkest = std::min(darkest, c.b);
  }
  EXPECT_GT(lightest - darkest, 0.05f) << "waves give the surface lighter and darker facets";
  const auto after = water_patch(draw(6));
  int changed = 0;
  // A sample counts as changed from a colour distance of 0.01, which leaves out rounding noise. Of
  // 3108 samples more than 310 have to change.
  for (size_t i = 0; i < before.size(); ++i) changed += glm::length(before[i] - after[i]) > 0.01f;
  EXPECT_GT(changed, static_cast<int>(before.size()) / 10) << "the waves move with time";
}

TEST_F(WindowTest, ObjectsAtTheScreenEdgesAreDrawnAndThoseBehindAreSkipped) {
  build_test_scene(*scene);
  // Hidden so that the renderer's counts below cover just the five boxes added here.
  for (auto name : {"Ground", "RedBox", "BlueSphere"}) scene->find(name)->set_active(false);
  const Camera& camera = main_camera();
  const engine::Transform& eye = camera.transform();
  const glm::vec2 s = screen();
  // Half the view's height and width at distance 1. With a 60 degree field of view on 540 by 960
  // they are about 0.577 and 0.325, so 20 units ahead the view reaches 11.5 up and 6.5 sideways.
  const float half_height = std::tan(glm::radians(camera.field_of_view) * 0.5f),
              half_width = half_height * s.x / s.y;
  // Small boxes 20 units ahead, their centres 97% of the way to each corner; one behind the camera.
  for (glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
    // Built from the camera's own axes, so the boxes sit in the corners however the camera is
    // turned. Culling with too narrow a view would lose them.
    const glm::vec3 at = eye.position() + eye.forward() * 20.0f +
                         eye.right() * (corner.x * 0.97f * half_width * 20.0f) +
                         eye.up() * (corner.y * 0.97f * half_height * 20.0f);
    add_renderer(*scene, "Corner", "box", at, glm::vec3(0.3f), {1.0f, 0.1f, 0.6f, 1.0f});
  }
  add_renderer(*scene, "Behind", "box", eye.position() - eye.forward() * 5.0f, glm::vec3(1.0f), Color(1.0f));
  const RgbaImage image = draw();
  const auto& stats = scene->system<engine::Renderer>()->last_stats();
  EXPECT_EQ(stats.drawn, 4);
  // The box behind the camera is the one culled; the three hidden objects are counted neither as
  // drawn nor as culled.
  EXPECT_EQ(stats.culled, 1);
  for (auto& entry : scene->extension<engine::RenderWorld>().renderers) {
    if (entry.object->name() != "Corner") continue;
    const glm::vec2 pixel = project(camera, s, entry.object->transform().position());
    // The boxes are just 0.3 units wide at 20 units away, a dozen pixels or so, hence the small
    // radius.
    const glm::vec4 c = around(image, pixel, 1);
    EXPECT_TRUE(c.r > 0.5f && c.g < 0.3f) << "at " << glm::to_string(pixel) << ": " << glm::to_string(c);
  }
}

TEST_F(WindowTest, SeeThroughObjectsBlendOverWhatIsBehind) {
  build_test_scene(*scene);
  // Half-transparent white in front of the red box, and a fully opaque one in front of the sphere.
  add_renderer(*scene, "Glass", "box", {-2.0f, 0.75f, -1.6f}, {1.2f, 1.2f, 0.1f}, {1.0f, 1.0f, 1.0f, 0.5f});
  add_renderer(*scene, "Wall", "box", {2.0f, 0.75f, -1.6f}, {1.2f, 1.2f, 0.1f}, {1.0f, 1.0f, 1.0f, 1.0f});
  const RgbaImage image = draw();
  const glm::vec2 s = screen();
  // Both panes have their front at z = -1.65 (half of 0.1 before -1.6), so the points at -1.7
  // project onto the panes with the red box and the sphere behind them.
  const glm::vec4 through_glass = around(image, project(main_camera(), s, {-2.0f, 0.75f, -1.7f}));
  const glm::vec4 wall = around(image, project(main_camera(), s, {2.0f, 0.75f, -1.7f}));
  // Half white over a red of (0.8, 0.1, 0.1) gives (0.9, 0.55, 0.55): red still leads by 0.35, and
  // green is well above what the box alone has. Both checks are needed, since plain glass fails
  // this one and a bare box the next.
  EXPECT_GT(through_glass.r, through_glass.g + 0.2f)
      << "the red box shows through: " << glm::to_string(through_glass);
  EXPECT_GT(through_glass.g, 0.35f) << "mixed with white: " << glm::to_string(through_glass);
  EXPECT_NEAR(wall.r, wall.b, 0.05f) << "the opaque wall hides the blue sphere: " << glm::to_string(wall);
}

TEST_F(WindowTest, ResizedWindowDrawsAndReportsTheNewSize) {
  build_test_scene(*scene);
  draw(1);
  SDL_SetWindowSize(window_->sdl_window(), 360, 640);
  RgbaImage image;
  // The new size may take some frames to arrive, so up to 20 are run until it is reported. The
  // extra frame after the loop makes sure the picture is drawn wholly at that size.
  for (int i = 0; i < 20 && window_->drawable_size() != glm::ivec2(360, 640); ++i) image = draw(1);
  image = draw(1);
  // Asked for before the ASSERTs, because a failing one leaves the test at once and the window is
  // shared with the tests that follow.
  SDL_SetWindowSize(window_->sdl_window(), 540, 960);  // as the other tests expect
  ASSERT_EQ(window_->drawable_size(), glm::ivec2(360, 640));
  EXPECT_EQ(scene->input().screen_size(), glm::vec2(360, 640)) << "touches and the UI use the new size";
  ASSERT_EQ(image.width, 360);
  ASSERT_EQ(image.height, 640);
  const glm::vec2 s(360, 640);
  EXPECT_TRUE(reddish(around(image, project(main_camera(), s, {-2.0f, 0.75f, -0.75f}))));
  EXPECT_TRUE(bluish(around(image, project(main_camera(), s, {2.0f, 0.75f, 0.0f}))));
  // Runs frames until the old size is back, so that the next test does not start in the small
  // window.
  for (int i = 0; i < 20 && window_->drawable_size() != glm::ivec2(540, 960); ++i) draw(1);
}

TEST_F(WindowTest, UnknownMeshAndShaderNamesAreReportedOncePerName) {
  WarningCapture warnings;
  build_test_scene(*scene);
  engine::Material toon;
  toon.shader = "toon";
  scene->extension<engine::MaterialLibrary>().add("toon", toon);
  // Three objects name a mesh that does not exist and two a shader that does not. Over three
  // frames that is nine and six uses, each to be reported in one line.
  for (int i = 0; i < 3; ++i) add_renderer(*scene, "Odd", "cube", {0, 1, 0}, glm::vec3(1), Color(1));
  for (int i = 0; i < 2; ++i)
    add_renderer(*scene, "Toon", "box", {0, 3, -5}, glm::vec3(0.5f), Color(1)).material_name = "toon";
  draw(3);
  EXPECT_EQ(warnings.lines_mentioning("'cube'"), 1);
  EXPECT_EQ(warnings.lines_mentioning("'toon'"), 1);
  // The scene's own three objects and the two toon boxes. Those with the unknown mesh are not
  // counted.
  EXPECT_EQ(scene->system<engine::Renderer>()->last_stats().drawn, 5) << "the toon boxes are drawn lit";
}

SDL_Event mouse_button(Uint32 type, int x, int y) { return ducktrail::test_support::mouse_event(type, x, y); }
SDL_Event mouse_motion(int x, int y) { return ducktrail::test_support::mouse_event(SDL_MOUSEMOTION, x, y); }
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  return ducktrail::test_support::finger_event(type, id, x, y);
}
using ducktrail::test_support::window_event;

TEST_F(WindowTest, MouseAndFingersBecomeTouchesWithYUp) {
  const glm::vec2 s = screen();
  // Mouse events come in window points, touches in drawable pixels. The factor is 1 on an ordinary
  // display and 2 where 540 by 960 points are 1080 by 1920 pixels.
  const glm::vec2 per_point = s / glm::vec2(540.0f, 960.0f);
  struct Step {
    SDL_Event event;
    int index;
    TouchPhase phase;
    glm::vec2 position;  // screen pixels
  };
  // SDL counts y down from the top and touches count it up, so a mouse y of 200 becomes 960 - 200
  // = 760, and a finger's 0.25 becomes 0.75 of the height. The mouse takes index 0 and finger 77
  // index 1. Once the mouse is released, finger 78 gets the free 0 while 77 keeps its 1 to the
  // end.
  const Step steps[] = {
      {mouse_button(SDL_MOUSEBUTTONDOWN, 100, 200), 0, TouchPhase::began, glm::vec2(100, 760) * per_point},
      {mouse_motion(120, 260), 0, TouchPhase::moved, glm::vec2(120, 700) * per_point},
      {finger(SDL_FINGERDOWN, 77, 0.25f, 0.25f), 1, TouchPhase::began, {s.x * 0.25f, s.y * 0.75f}},
      {mouse_button(SDL_MOUSEBUTTONUP, 130, 300), 0, TouchPhase::ended, glm::vec2(130, 660) * per_point},
      {finger(SDL_FINGERDOWN, 78, 0.5f, 1.0f), 0, TouchPhase::began, {s.x * 0.5f, 0.0f}},
      {finger(SDL_FINGERMOTION, 77, 0.3f, 0.2f), 1, TouchPhase::moved, {s.x * 0.3f, s.y * 0.8f}},
      {finger(SDL_FINGERUP, 77, 0.3f, 0.2f), 1, TouchPhase::ended, {s.x * 0.3f, s.y * 0.8f}},
  };
  for (const Step& step : steps) {
    // The distance from the start of the array is the step's number, shown when a check fails.
    SCOPED_TRACE(static_cast<int>(&step - steps));
    // One event for each frame, so that exactly one touch event is expected in it.
    push(*loop_, *scene, step.event);
    ASSERT_TRUE(loop_->run_frame(*scene));
    const auto& events = scene->input().frame_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, step.index);
    EXPECT_EQ(events[0].phase, step.phase);
    EXPECT_NEAR(events[0].position.x, step.position.x, 0.01f);
    EXPECT_NEAR(events[0].position.y, step.position.y, 0.01f);
  }
  // Motion without a pressed button and a right click are not touches.
  push(*loop_, *scene, mouse_motion(10, 10));
  SDL_Event right = mouse_button(SDL_MOUSEBUTTONDOWN, 10, 10);
  // Same event as a left press except for the button, so the button alone decides that no touch
  // begins.
  right.button.button = SDL_BUTTON_RIGHT;
  push(*loop_, *scene, right);
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_TRUE(scene->input().frame_events().empty());
}

TEST_F(WindowTest, WheelTurnsReachTheScrollViewsQueue) {
  struct Case {
    float y;
    Uint32 direction;
    float expected;
  };
  // A flipped wheel reports its turn with the opposite sign, so 1 must arrive as -1. The -2.5
  // shows that parts of a notch are kept and not rounded.
  for (const Case& c : {Case{1.0f, SDL_MOUSEWHEEL_NORMAL, 1.0f}, Case{-2.5f, SDL_MOUSEWHEEL_NORMAL, -2.5f},
                        Case{1.0f, SDL_MOUSEWHEEL_FLIPPED, -1.0f}}) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = c.y;
    wheel.wheel.direction = c.direction;
    push(*loop_, *scene, wheel);
    // Taking the turns also empties the queue; otherwise the second case would find two.
    const auto turns = scene->extension<engine::WheelInput>().take();
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].notches, glm::vec2(0.0f, c.expected));
  }
  EXPECT_TRUE(scene->input().frame_events().empty()) << "a wheel turn is not a touch";
}

TEST_F(WindowTest, MinimisedWindowRunsNoFramesAndCancelsHeldTouches) {
  build_test_scene(*scene);
  draw(2);
  // No frame runs between the press and the minimising, so the press is still waiting when the
  // pause begins.
  push(*loop_, *scene, mouse_button(SDL_MOUSEBUTTONDOWN, 50, 50));
  push(*loop_, *scene, window_event(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_TRUE(loop_->paused());
  const uint64_t frames = scene->clock().frame_count();
  const double time = scene->clock().time();
  // A paused loop still returns true, since false would tell the caller to stop for good.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(loop_->run_frame(*scene));
  EXPECT_EQ(scene->clock().frame_count(), frames) << "no frames while minimised";
  EXPECT_EQ(scene->clock().time(), time) << "the clock stands still";

  push(*loop_, *scene, window_event(SDL_WINDOWEVENT_RESTORED));
  EXPECT_FALSE(loop_->paused());
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_EQ(scene->clock().frame_count(), frames + 1);
  EXPECT_LT(scene->clock().delta_time(), 0.1f) << "the time away is not replayed";
  const auto& events = scene->input().frame_events();
  // Both wait through the pause and arrive together in the first frame after it, the start before
  // its cancellation, so the game never sees a touch left hanging.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, TouchPhase::began);
  EXPECT_EQ(events[1].phase, TouchPhase::canceled) << "a press held into the pause is cancelled";
  EXPECT_EQ(scene->extension<engine::AppInterruptions>().count(), 1u) << "the game hears of it";

  // Losing the focus counts as an interruption, as minimising does, but does not pause the loop.
  push(*loop_, *scene, window_event(SDL_WINDOWEVENT_FOCUS_LOST));
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_EQ(scene->clock().frame_count(), frames + 2) << "frames go on without the focus";
  EXPECT_EQ(scene->extension<engine::AppInterruptions>().count(), 2u);
  // A further frame without a new event shows that the count follows the event and not the state
  // of being unfocused.
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_EQ(scene->extension<engine::AppInterruptions>().count(), 2u) << "counted once";
}

TEST_F(WindowTest, TextEventsReachTheTextInputOnlyWhileAFieldWantsThem) {
  auto& text = scene->extension<engine::TextInput>();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  push(*loop_, *scene, key);
  EXPECT_FALSE(text.has_pending()) << "backspace without a focused field does nothing";

  text.set_wants_text(true);
  // The wish for text is passed on to SDL in the course of a frame, so one has to run before SDL's
  // state is checked; the same goes for switching it off below.
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  // SDL's text field is a small fixed array, hence the bounded copy. The string takes 10 bytes in
  // UTF-8, as the last letter needs two.
  std::snprintf(typed.text.text, sizeof(typed.text.text), "%s", "Entchen ü");
  push(*loop_, *scene, typed);
  push(*loop_, *scene, key);
  // The edits come out in the order they were pushed; the other way round, the backspace would
  // delete something typed earlier.
  const auto edits = text.take();
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].text, "Entchen ü");
  EXPECT_EQ(edits[1].kind, engine::TextEdit::Kind::backspace);

  text.set_wants_text(false);
  ASSERT_TRUE(loop_->run_frame(*scene));
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowTest, FrameLimiterHoldsTheTargetRateWithoutVsync) {
  scene->clock().set_vsync_count(0);
  scene->clock().set_target_frame_rate(20);
  // Left out of the sum, because its delta reaches back to before the limiter was set.
  ASSERT_TRUE(loop_->run_frame(*scene));
  double paced = 0.0;
  // Four frames at 20 a second should take about 200 ms. The limit is three periods, 150 ms, less
  // 1 ms of tolerance.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(loop_->run_frame(*scene));
    paced += scene->clock().delta_time();
  }
  // The limiter keeps the average rate: a late frame may be followed by a shorter one, but four
  // frames span at least three periods of 50 ms (unpaced they take a few milliseconds).
  EXPECT_GE(paced, 0.149);
}

TEST_F(WindowTest, CloseRequestEndsTheLoop) {
  // A window of its own: once asked to close, a window stays closed.
  engine::WindowOptions options;
  options.hidden = true;
  options.width = 200;
  options.height = 300;
  auto opened = engine::WindowLoop::open(options);
  ASSERT_TRUE(opened) << opened.error().message;
  // Owned by the test, so it closes even when a later check fails, and the suite's shared loop
  // never sees the quit event.
  std::unique_ptr<engine::WindowLoop> closing = std::move(*opened);
  // Declared after the loop and so destroyed before it: the scene goes while its window still
  // exists.
  Scene local;
  closing->install(local);
  EXPECT_TRUE(closing->run_frame(local));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(*closing, local, quit);
  EXPECT_FALSE(closing->run_frame(local));
  // Just the frame before the request was counted; the call that returned false did not advance
  // the clock.
  EXPECT_EQ(local.clock().frame_count(), 1u);
}

}  // namespace
