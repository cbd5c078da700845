// The UI drawn in a real window (Xvfb + Mesa): rounded panels, bold labels where their alignment
// puts them, textures the right way up, clipping by a scroll view's viewport, the pressed look
// and the draw order over the 3D world. Checked by pixel regions of the window's last frame.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "support/sdl_events.h"
#include "support/temporary_folder.h"
#include "window_fixture.h"

namespace {

using engine::RgbaImage;

struct Box {
  glm::vec2 min, max;  // screen pixels, origin bottom-left
};

class UiDrawTest : public render_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui = &scene->add_system(std::make_unique<engine::UiSystem>(*scene));
    canvas = scene->create_object("Canvas");
    canvas->add_component<engine::Canvas>();
    screen = glm::vec2(window_->drawable_size());
    scale = engine::canvas_scale_factor({1080, 1920}, screen, 0.5f);
  }

  // A rect in reference units from the canvas's bottom-left corner.
  engine::ObjectRef add(const char* name, engine::ObjectRef parent, glm::vec2 position, glm::vec2 size) {
    engine::ObjectRef object = scene->create_object(name, parent);
    auto& rect = object->add_component<engine::RectTransform>();
    rect.anchor_min = rect.anchor_max = rect.pivot = {0, 0};
    rect.anchored_position = position;
    rect.size_delta = size;
    return object;
  }
  engine::Image& add_image(engine::ObjectRef object, engine::Color color, float radius = 0) {
    auto& image = object->add_component<engine::Image>();
    image.color = color;
    image.corner_radius = radius;
    return image;
  }
  Box box_of(engine::ObjectRef object) {
    const engine::Rect r = object->get_component<engine::RectTransform>()->world_rect();
    return {r.min, r.max};
  }
  RgbaImage draw(int frames = 2) {
    for (int i = 0; i < frames; ++i) EXPECT_TRUE(loop_->run_frame(*scene));
    return window_->read_pixels();
  }
  static glm::vec4 at(const RgbaImage& image, glm::vec2 p) {
    return image.pixel(std::clamp(static_cast<int>(p.x), 0, image.width - 1),
                       std::clamp(static_cast<int>(p.y), 0, image.height - 1));
  }
  // Pixels in the box whose colour passes `test`.
  template <class Test>
  static int count(const RgbaImage& image, Box box, Test test) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(box.min.y));
         y < std::min(image.height, static_cast<int>(box.max.y)); ++y)
      for (int x = std::max(0, static_cast<int>(box.min.x));
           x < std::min(image.width, static_cast<int>(box.max.x)); ++x)
        if (test(image.pixel(x, y))) ++n;
    return n;
  }

  engine::UiSystem* ui = nullptr;
  engine::ObjectRef canvas;
  glm::vec2 screen{0.0f};
  float scale = 1.0f;
};

bool near_colour(glm::vec4 c, glm::vec4 expected, float tolerance = 0.06f) {
  return std::abs(c.r - expected.r) < tolerance && std::abs(c.g - expected.g) < tolerance &&
         std::abs(c.b - expected.b) < tolerance;
}
bool whitish(glm::vec4 c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; }

const glm::vec4 kRed{0.9f, 0.1f, 0.1f, 1.0f};
const glm::vec4 kBlue{0.1f, 0.2f, 0.9f, 1.0f};

TEST_F(UiDrawTest, RoundedPanelWithABoldLabelAlignedInside) {
  // A red panel with rounded corners over the whole scene, and a white label in its upper half.
  auto panel = add("Panel", canvas, {140, 560}, {800, 800});
  add_image(panel, kRed, 120);
  auto label = add("Label", panel, {0, 400}, {800, 400});
  auto& text = label->add_component<engine::Text>();
  text.text = "DUCK";
  text.font_size = 160;
  text.bold = true;
  text.color = {1, 1, 1, 1};
  text.alignment = "left";
  const RgbaImage image = draw();
  const Box p = box_of(panel), l = box_of(label);
  const glm::vec2 lower_centre{(p.min.x + p.max.x) / 2, p.min.y + (p.max.y - p.min.y) * 0.25f};
  EXPECT_TRUE(near_colour(at(image, lower_centre), kRed)) << "panel colour";
  EXPECT_FALSE(near_colour(at(image, p.min + glm::vec2(3, 3)), kRed, 0.2f))
      << "bottom-left corner is rounded off";
  EXPECT_FALSE(near_colour(at(image, p.max - glm::vec2(3, 3)), kRed, 0.2f)) << "top-right corner too";
  EXPECT_TRUE(near_colour(at(image, {p.min.x + 2, lower_centre.y}), kRed))
      << "straight edge reaches the rect";

  // The label's glyphs: white pixels in the left part of its rect, none in the right part or
  // outside it, and the text is about as tall as its size says.
  const float mid = (l.min.x + l.max.x) / 2;
  const int left = count(image, {l.min, {mid, l.max.y}}, whitish);
  const int right = count(image, {{mid + 40 * scale, l.min.y}, l.max}, whitish);
  EXPECT_GT(left, 400) << "bold glyphs in the left half";
  EXPECT_EQ(right, 0) << "left-aligned: nothing on the right";
  EXPECT_EQ(count(image, {{0, 0}, {screen.x, l.min.y}}, whitish), 0) << "nothing below the label";
  int top = 0, bottom = static_cast<int>(screen.y);
  for (int y = 0; y < image.height; ++y)
    for (int x = static_cast<int>(l.min.x); x < static_cast<int>(mid); ++x)
      if (whitish(image.pixel(x, y))) top = std::max(top, y), bottom = std::min(bottom, y);
  const float glyph_height = static_cast<float>(top - bottom);
  EXPECT_GT(glyph_height, 160 * scale * 0.55f) << "capitals fill most of the line";
  EXPECT_LT(glyph_height, 160 * scale * 0.9f);
  const float centre_y = (top + bottom) / 2.0f;
  EXPECT_NEAR(centre_y, (l.min.y + l.max.y) / 2, 160 * scale * 0.2f) << "middle of the rect";

  text.alignment = "right";
  const RgbaImage moved = draw();
  EXPECT_EQ(count(moved, {l.min, {mid - 40 * scale, l.max.y}}, whitish), 0)
      << "right-aligned: left half empty";
  EXPECT_GT(count(moved, {{mid, l.min.y}, l.max}, whitish), 400);
}

TEST_F(UiDrawTest, ShadowDarkensBelowThePanelAndFadesOut) {
  auto background = add("Background", canvas, {0, 0}, {1080, 1920});
  add_image(background, {1, 1, 1, 1});
  auto panel = add("Panel", canvas, {240, 760}, {600, 400});
  add_image(panel, kBlue, 40).shadow = 40;
  const RgbaImage image = draw();
  const Box p = box_of(panel);
  const float cx = (p.min.x + p.max.x) / 2, reach = 40 * scale;
  const float just_below = at(image, {cx, p.min.y - reach * 0.3f}).r;
  const float further = at(image, {cx, p.min.y - reach * 0.9f}).r;
  const float far_away = at(image, {cx, p.min.y - reach * 3}).r;
  EXPECT_LT(just_below, 0.9f) << "a visible shadow right under the panel";
  EXPECT_LT(just_below, further) << "getting lighter away from the panel";
  EXPECT_GT(far_away, 0.97f) << "and gone further out";
  EXPECT_GT(at(image, {cx, p.max.y + reach * 0.3f}).r, just_below + 0.03f)
      << "lighter above: it falls downwards";
}

TEST_F(UiDrawTest, TexturesAreDrawnTheRightWayUp) {
  // A PNG file whose top half is red and bottom half blue.
  const int w = 16, h = 16;
  std::vector<unsigned char> pixels(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &pixels[(y * w + x) * 4];
      const bool top = y < h / 2;  // PNG rows run top-down
      p[0] = top ? 230 : 25, p[1] = top ? 25 : 50, p[2] = top ? 25 : 230, p[3] = 255;
    }
  const ducktrail::test_support::TemporaryFolder folder;
  const auto png = folder / "top-red-bottom-blue.png";
  ASSERT_TRUE(stbi_write_png(png.c_str(), w, h, 4, pixels.data(), w * 4));
  auto picture = add("Picture", canvas, {340, 760}, {400, 400});
  add_image(picture, {1, 1, 1, 1}).texture = engine::TextureRef{png.string()};
  const RgbaImage image = draw();
  const Box b = box_of(picture);
  const float cx = (b.min.x + b.max.x) / 2;
  EXPECT_TRUE(
      near_colour(at(image, {cx, b.max.y - 0.2f * (b.max.y - b.min.y)}), {0.9f, 0.1f, 0.1f, 1}, 0.12f))
      << "top half red";
  EXPECT_TRUE(
      near_colour(at(image, {cx, b.min.y + 0.2f * (b.max.y - b.min.y)}), {0.1f, 0.2f, 0.9f, 1}, 0.12f))
      << "bottom half blue";
}

TEST_F(UiDrawTest, ViewportClipsScrolledContentAndShowsAScrollBar) {
  // A 400x400 viewport; its content is a blue 400x1200 column sticking out above and below it.
  auto view = add("View", canvas, {340, 760}, {400, 400});
  auto& scroll = view->add_component<engine::ScrollView>();
  auto content = add("Content", view, {0, -400}, {400, 1200});
  add_image(content, kBlue);
  scroll.content = content;
  const RgbaImage image = draw();
  const Box v = box_of(view);
  const float cx = (v.min.x + v.max.x) / 2;
  EXPECT_TRUE(near_colour(at(image, {cx, (v.min.y + v.max.y) / 2}), kBlue));
  EXPECT_FALSE(near_colour(at(image, {cx, v.max.y + 20}), kBlue, 0.2f)) << "above the viewport";
  EXPECT_FALSE(near_colour(at(image, {cx, v.min.y - 20}), kBlue, 0.2f)) << "below the viewport";

  // The scroll bar at the right edge: half way down while the view shows the content's middle,
  // at the bottom once it shows its end.
  const auto bar_at = [&](const RgbaImage& picture, float fraction_down) {
    const glm::vec4 c = at(picture, {v.max.x - 13 * scale, v.max.y - (v.max.y - v.min.y) * fraction_down});
    return c.b < kBlue.b - 0.15f;
  };
  EXPECT_TRUE(bar_at(image, 0.5f));
  EXPECT_FALSE(bar_at(image, 0.1f));
  EXPECT_FALSE(bar_at(image, 0.9f));
  content->get_component<engine::RectTransform>()->anchored_position = {0, 0};
  const RgbaImage at_end = draw();
  EXPECT_TRUE(bar_at(at_end, 0.9f));
  EXPECT_FALSE(bar_at(at_end, 0.5f));
}

TEST_F(UiDrawTest, PressedButtonIsDarkerAndLaterSiblingsDrawOnTop) {
  auto button_object = add("Button", canvas, {340, 760}, {400, 400});
  add_image(button_object, {1, 1, 1, 1});
  auto& button = button_object->add_component<engine::Button>();
  button.pressed_color = {0.5f, 0.5f, 0.5f, 1};
  auto badge = add("Badge", canvas, {440, 860}, {50, 50});  // over the button's lower-left part
  add_image(badge, kRed).raycast_target = false;
  const Box b = box_of(button_object), r = box_of(badge);
  const glm::vec2 centre = (b.min + b.max) * 0.5f;

  const RgbaImage idle = draw();
  EXPECT_TRUE(near_colour(at(idle, centre), {1, 1, 1, 1}));
  EXPECT_TRUE(near_colour(at(idle, (r.min + r.max) * 0.5f), kRed)) << "the later sibling covers the button";

  scene->input().press(0, centre);
  const RgbaImage held = draw();
  EXPECT_TRUE(near_colour(at(held, centre), {0.5f, 0.5f, 0.5f, 1})) << "pressed look";
  EXPECT_FALSE(near_colour(at(held, b.max - glm::vec2(2, 2)), {0.5f, 0.5f, 0.5f, 1}, 0.1f))
      << "and slightly shrunk: its corner is uncovered";
  scene->input().move(0, {5, 5});  // slides off: the look goes, and the release clicks nothing
  const RgbaImage slid_off = draw();
  EXPECT_TRUE(near_colour(at(slid_off, centre), {1, 1, 1, 1}));
  scene->input().release(0, {5, 5});
  const RgbaImage released = draw();
  EXPECT_TRUE(near_colour(at(released, centre), {1, 1, 1, 1}));
}

TEST_F(UiDrawTest, InspectorWindowOpensOverTheUi) {
  auto background = add("Background", canvas, {0, 0}, {1080, 1920});
  add_image(background, {1, 1, 1, 1});
  auto button_object = add("Button", background, {340, 760}, {400, 200});
  button_object->add_component<engine::Button>().target = canvas;  // fields of several kinds to show
  button_object->add_component<engine::ScrollView>().content = background;
  const glm::vec2 inside_window{60, screen.y - 80};  // the window opens near the top-left corner
  EXPECT_TRUE(whitish(at(draw(), inside_window)));
  ui->set_inspector_visible(true);
  const glm::vec4 shown = at(draw(), inside_window);
  EXPECT_LT(shown.r + shown.g + shown.b, 1.5f) << "the inspector's dark window";
  ui->set_inspector_visible(false);
  EXPECT_TRUE(whitish(at(draw(), inside_window)));
}

SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
  return ducktrail::test_support::key_down_event(key, repeat);
}
SDL_Event mouse_at(Uint32 type, glm::ivec2 point) {
  return ducktrail::test_support::mouse_event(type, point.x, point.y);
}

TEST_F(UiDrawTest, F1FromTheEventsTogglesTheInspectorAndAPressOverItMissesTheUi) {
  auto button_object = add("Button", canvas, {0, 960}, {540, 960});  // the top-left quarter
  add_image(button_object, {1, 1, 1, 1});
  const auto& button = button_object->add_component<engine::Button>();
  const glm::ivec2 point{60, 80};  // window points, where the inspector opens
  auto press = [&](Uint32 type) { push(*loop_, *scene, mouse_at(type, point)); };

  push(*loop_, *scene, key_down(SDLK_F1));
  press(SDL_MOUSEMOTION);
  draw(2);  // shown in the first frame, under the pointer from the second
  ASSERT_TRUE(ui->inspector_visible());
  press(SDL_MOUSEBUTTONDOWN);
  draw(1);
  EXPECT_FALSE(button.pressed()) << "the inspector takes the press";
  press(SDL_MOUSEBUTTONUP);

  push(*loop_, *scene, key_down(SDLK_F1, /*repeat=*/true));
  draw(1);
  EXPECT_TRUE(ui->inspector_visible()) << "a held key does not toggle again";
  push(*loop_, *scene, key_down(SDLK_F1));
  draw(1);
  EXPECT_FALSE(ui->inspector_visible());
  press(SDL_MOUSEBUTTONDOWN);
  draw(1);
  EXPECT_TRUE(button.pressed()) << "with the inspector gone the button takes it";
  press(SDL_MOUSEBUTTONUP);
  draw(1);
}

TEST_F(UiDrawTest, LongTypedTextStaysInsideItsFieldWithTheEndInView) {
  auto background = add("Background", canvas, {0, 0}, {1080, 1920});
  add_image(background, {1, 1, 1, 1});
  auto field_object = add("Field", canvas, {100, 900}, {500, 120});
  add_image(field_object, {0.9f, 0.9f, 0.9f, 1});
  auto label_object = add("Label", field_object, {0, 0}, {500, 120});
  auto& label = label_object->add_component<engine::Text>();
  label.alignment = "left";
  label.color = {0, 0, 0, 1};
  // Far wider than the field: a dense run of capitals, then a long run of dots.
  label.text = std::string(20, 'M') + std::string(60, '.');
  auto& field = field_object->add_component<engine::InputField>();
  field.text_component = label_object;
  const auto dark = [](glm::vec4 c) { return c.r < 0.3f; };
  const Box f = box_of(field_object);
  const Box right_of_field{{f.max.x + 1, f.min.y}, {screen.x, f.max.y}};
  const Box field_middle{{f.min.x + (f.max.x - f.min.x) * 0.3f, f.min.y},
                         {f.max.x - (f.max.x - f.min.x) * 0.3f, f.max.y}};

  const RgbaImage idle = draw();
  EXPECT_EQ(count(idle, right_of_field, dark), 0) << "cut at the field's edge";
  const int idle_ink = count(idle, field_middle, dark);
  EXPECT_GT(idle_ink, 100) << "not editing: the text starts at the left, capitals fill the field";

  ui->focus(&field);
  const RgbaImage editing = draw();
  EXPECT_EQ(count(editing, right_of_field, dark), 0);
  const int editing_ink = count(editing, field_middle, dark);
  EXPECT_GT(editing_ink, 0) << "the dots at the end";
  EXPECT_LT(editing_ink, idle_ink / 3) << "editing: scrolled to the end, where only dots are";
}

TEST_F(UiDrawTest, WrappedLabelBreaksIntoLinesWithinItsWidth) {
  auto background = add("Background", canvas, {0, 0}, {1080, 1920});
  add_image(background, {1, 1, 1, 1});
  auto label_object = add("Label", canvas, {200, 600}, {400, 700});
  auto& label = label_object->add_component<engine::Text>();
  label.text = "DUCK DUCK DUCK DUCK";  // one word per 400-wide line at this size
  label.font_size = 100;
  label.bold = true;
  label.wrap = true;
  label.vertical_alignment = "top";
  label.color = {0, 0, 0, 1};
  const RgbaImage image = draw();
  const Box l = box_of(label_object);
  const auto dark = [](glm::vec4 c) { return c.r < 0.4f; };
  EXPECT_EQ(count(image, {{l.max.x + 1, 0}, {screen.x, screen.y}}, dark), 0) << "nothing right of the rect";
  // Rows of ink from the top: four separate bands, one per line, all in the upper 400 units.
  int bands = 0;
  bool inked = false;
  int lowest_ink = image.height;
  for (int y = image.height - 1; y >= 0; --y) {
    const bool row = count(image, {{l.min.x, static_cast<float>(y)}, {l.max.x, y + 1.0f}}, dark) > 0;
    if (row && !inked) ++bands;
    if (row) lowest_ink = y;
    inked = row;
  }
  EXPECT_EQ(bands, 4);
  EXPECT_GT(lowest_ink, l.max.y - 420 * scale) << "top-aligned: the block hangs from the top";
}

TEST_F(UiDrawTest, EllipsisCutsALongLineAtItsRect) {
  auto background = add("Background", canvas, {0, 0}, {1080, 1920});
  add_image(background, {1, 1, 1, 1});
  auto label_object = add("Label", canvas, {100, 900}, {400, 100});
  auto& label = label_object->add_component<engine::Text>();
  label.alignment = "left";
  label.color = {0, 0, 0, 1};
  label.text = "A very long player name indeed";
  const auto dark = [](glm::vec4 c) { return c.r < 0.4f; };
  const Box l = box_of(label_object);
  const Box beyond{{l.max.x + 1, l.min.y}, {screen.x, l.max.y}};
  EXPECT_GT(count(draw(), beyond, dark), 50) << "without an ellipsis the name runs on";
  label.ellipsis = true;
  const RgbaImage cut = draw();
  EXPECT_EQ(count(cut, beyond, dark), 0);
  EXPECT_GT(count(cut, {{l.max.x - 40 * scale, l.min.y}, l.max}, dark), 0) << "the dots end the line";
}

// A display name that ends in an emoji, at the sizes of each of the fonts' bakes, regular and
// bold. Where the emoji stands there must be a glyph of its own: ink that is not the "?" drawn
// for characters the fonts lack, and wider than it (an emoji is about as wide as it is tall).
TEST_F(UiDrawTest, EmojiInANameIsDrawnAsItsOwnGlyph) {
  add_image(add("Background", canvas, {0, 0}, {1080, 1920}), {0.1f, 0.1f, 0.2f, 1});
  auto label_object = add("Label", canvas, {40, 800}, {1000, 200});
  auto& label = label_object->add_component<engine::Text>();
  label.alignment = "left";
  label.color = {1, 1, 1, 1};
  const Box l = box_of(label_object);
  const auto lit = [](glm::vec4 c) { return c.r > 0.35f; };
  // The columns of the label holding lit pixels, left to right.
  const auto ink_columns = [&](const RgbaImage& image) {
    std::vector<bool> columns;
    for (int x = static_cast<int>(l.min.x); x < static_cast<int>(l.max.x); ++x)
      columns.push_back(count(image, {{static_cast<float>(x), l.min.y}, {x + 1.0f, l.max.y}}, lit) > 0);
    return columns;
  };
  const auto last_ink = [](const std::vector<bool>& columns) {
    for (size_t x = columns.size(); x-- > 0;)
      if (columns[x]) return static_cast<int>(x);
    return -1;
  };
  struct Case {
    float font_size;  // reference units; on screen, times `scale` (0.5 in the test window)
    bool bold;
  };
  for (const Case& c : {Case{36, false}, Case{36, true}, Case{70, false}, Case{70, true}, Case{150, false},
                        Case{150, true}}) {
    SCOPED_TRACE(testing::Message() << "font size " << c.font_size << (c.bold ? " bold" : ""));
    label.font_size = c.font_size;
    label.bold = c.bold;
    label.text = "Duck";
    const int name_end = last_ink(ink_columns(draw()));
    ASSERT_GT(name_end, 0);
    const Box after_name{{l.min.x + name_end + 2, l.min.y}, l.max};  // the space and what follows
    label.text = "Duck \xF0\x9F\xA6\x86";                            // "Duck 🦆"
    const RgbaImage emoji = draw();
    label.text = "Duck ?";
    const RgbaImage question = draw();

    const int emoji_ink = count(emoji, after_name, lit);
    EXPECT_GT(emoji_ink, c.font_size * scale) << "a glyph after the name";
    int differing = 0;
    for (int y = static_cast<int>(after_name.min.y); y < static_cast<int>(after_name.max.y); ++y)
      for (int x = static_cast<int>(after_name.min.x); x < static_cast<int>(after_name.max.x); ++x)
        differing += lit(emoji.pixel(x, y)) != lit(question.pixel(x, y));
    EXPECT_GT(differing, emoji_ink / 2) << "not the fallback glyph";
    const auto emoji_columns = ink_columns(emoji), question_columns = ink_columns(question);
    const auto width_after_name = [&](const std::vector<bool>& columns) {
      int first = -1;
      for (int x = name_end + 2; x < static_cast<int>(columns.size()) && first < 0; ++x)
        if (columns[x]) first = x;
      return first < 0 ? 0 : last_ink(columns) - first + 1;
    };
    EXPECT_GT(width_after_name(emoji_columns), width_after_name(question_columns) * 1.3f)
        << "an emoji is wider than a question mark";
  }
}

TEST(UiDrawShutdown, SceneThatOutlivesItsWindowShutsDownCleanly) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display (run under xvfb-run)";
  engine::register_engine_components();
  engine::WindowOptions options;
  options.hidden = true;
  auto opened = engine::WindowLoop::open(options);
  ASSERT_TRUE(opened) << opened.error().message;
  std::unique_ptr<engine::WindowLoop> window = std::move(*opened);
  auto scene = std::make_unique<engine::Scene>();
  window->install(*scene);
  scene->add_system(std::make_unique<engine::UiSystem>(*scene));
  scene->create_object("Canvas")->add_component<engine::Canvas>();
  EXPECT_TRUE(window->run_frame(*scene));
  window.reset();  // as when the program's window goes before its scene
  scene.reset();
}

}  // namespace

namespace {

// The window's program has the fonts baked on a worker thread before the first frame: labels in
// every bake (small and large, regular and bold, with an emoji) come out pixel for pixel as when
// the first frame bakes them itself.
TEST_F(UiDrawTest, FontsBakedAheadDrawTheSameAsFontsBakedAtTheFirstFrame) {
  auto picture = [&](bool ahead) {
    scene.reset();
    scene = std::make_unique<engine::Scene>();
    loop_->install(*scene);
    auto& system = scene->add_system(std::make_unique<engine::UiSystem>(*scene));
    if (ahead) system.bake_fonts_ahead();
    engine::ObjectRef root = scene->create_object("Canvas");
    root->add_component<engine::Canvas>();
    struct Line {
      const char* text;
      float size;
      bool bold;
    };
    const Line lines[] = {{"Duck Trail", 150, true},
                          {"Bring the ducklings home!", 60, false},
                          {"Ente \xC3\xA4 \xF0\x9F\xA6\x86 12", 36, false},
                          {"Play again", 56, true}};
    float y = 1500;
    for (const Line& line : lines) {
      engine::ObjectRef object = add(line.text, root, {40, y}, {1000, 200});
      auto& text = object->add_component<engine::Text>();
      text.text = line.text;
      text.font_size = line.size;
      text.bold = line.bold;
      text.color = {1, 1, 1, 1};
      y -= 300;
    }
    return draw();
  };
  const RgbaImage baked_at_first_frame = picture(false);
  const RgbaImage baked_ahead = picture(true);
  ASSERT_EQ(baked_ahead.rgba.size(), baked_at_first_frame.rgba.size());
  EXPECT_GT(count(baked_ahead, {{0, 0}, screen}, whitish), 2000) << "the labels are drawn";
  EXPECT_TRUE(baked_ahead.rgba == baked_at_first_frame.rgba) << "the two pictures differ";
}

}  // namespace
