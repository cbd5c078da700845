// The generated textures (eleven duck skins told apart at a glance, coin, icons, white, the
// missing-texture checkerboard) and file textures read from PNG, bottom row first.
#include "engine/render/texture_generator.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>

#include "engine/render/texture_source.h"
#include "support/temporary_folder.h"

using engine::RgbaImage;
using engine::TextureRef;

namespace {

// Mean absolute difference of two equally sized images, over RGB, in 0..1.
float pixel_difference(const RgbaImage& a, const RgbaImage& b) {
  // Both images are walked by a's size, so b must be at least as large. Alpha is ignored, and a
  // change of 0.3 in one channel alone counts as 0.1.
  double sum = 0.0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const glm::vec4 d = glm::abs(a.pixel(x, y) - b.pixel(x, y));
      sum += (d.r + d.g + d.b) / 3.0;
    }
  return static_cast<float>(sum / (a.width * a.height));
}

// Spread of brightness: zero for a plain colour, large for bold patterns.
float brightness_spread(const RgbaImage& image) {
  // The mean absolute deviation from the average brightness: an image half 0.2 and half 0.8 has a
  // mean of 0.5 and a spread of 0.3.
  const glm::vec4 mean = image.mean();
  const float mean_brightness = (mean.r + mean.g + mean.b) / 3.0f;
  double sum = 0.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const glm::vec4 p = image.pixel(x, y);
      sum += std::abs((p.r + p.g + p.b) / 3.0f - mean_brightness);
    }
  return static_cast<float>(sum / (image.width * image.height));
}

TEST(TextureGenerator, ElevenSkinsAreDistinctAtAGlance) {
  std::vector<RgbaImage> skins;
  for (int i = 0; i < engine::kDuckSkinCount; ++i) {
    auto skin = engine::generate_texture("skin" + std::to_string(i));
    ASSERT_TRUE(skin) << i;
    // The first skin is compared with itself; the later ones must match its width, because
    // pixel_difference reads both images at the same coordinates.
    ASSERT_EQ(skin->width, skins.empty() ? skin->width : skins[0].width);
    skins.push_back(*skin);
  }
  // The count is written out, so changing kDuckSkinCount fails here until the test is updated as
  // well.
  ASSERT_EQ(skins.size(), 11u);
  for (size_t i = 0; i < skins.size(); ++i) {
    // Starting at i + 1 visits each pair once, 55 pairs for eleven skins.
    for (size_t j = i + 1; j < skins.size(); ++j) {
      SCOPED_TRACE("skin" + std::to_string(i) + " vs skin" + std::to_string(j));
      // Either the overall colours differ clearly, or the patterns do pixel by pixel.
      const float mean_distance = glm::length(glm::vec3(skins[i].mean() - skins[j].mean()));
      const float pattern_distance = pixel_difference(skins[i], skins[j]);
      EXPECT_TRUE(mean_distance > 0.15f || pattern_distance > 0.2f)
          << "mean colours " << mean_distance << " apart, pixels " << pattern_distance;
      // A floor that holds even when the mean colours alone pass. Two plain skins 0.2 apart in red
      // only have a mean distance of 0.2, but a pixel difference of just 0.067, and fail here.
      EXPECT_GT(pattern_distance, 0.08f);
    }
  }
  // The plain ones are plain, the patterned ones are not.
  EXPECT_LT(brightness_spread(skins[0]), 0.01f);
  EXPECT_LT(brightness_spread(skins[1]), 0.01f);
  // Skins 5 and 7 are in neither group, so their spread is left open.
  for (int patterned : {2, 3, 4, 6, 8, 9, 10})
    EXPECT_GT(brightness_spread(skins[patterned]), 0.05f) << patterned;
}

TEST(TextureGenerator, IconsAreShapesOnATransparentBackground) {
  std::vector<std::string> names = {"icon_coin", "icon_duck", "icon_trophy", "icon_hand", "icon_star"};
  for (int i = 0; i < engine::kDuckSkinCount; ++i) names.push_back("skinicon" + std::to_string(i));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto icon = engine::generate_texture(name);
    ASSERT_TRUE(icon);
    // The last column, used as the last row too, so icons are expected to be square.
    const int n = icon->width - 1;
    for (auto [x, y] : {std::pair{0, 0}, {n, 0}, {0, n}, {n, n}}) EXPECT_EQ(icon->pixel(x, y).a, 0.0f);
    // Counts only fully opaque pixels, leaving out soft edges. The limits below reject both an
    // almost empty icon and one that fills its square.
    int opaque = 0;
    for (int y = 0; y < icon->height; ++y)
      for (int x = 0; x < icon->width; ++x) opaque += icon->pixel(x, y).a > 0.99f;
    const float coverage = static_cast<float>(opaque) / static_cast<float>(icon->width * icon->height);
    EXPECT_GT(coverage, 0.12f);
    EXPECT_LT(coverage, 0.8f);
  }
}

// The effects' shapes are white, tinted where they are drawn: the ripple a ring clear inside and
// out, the knock's flash opaque at every edge and clear over the middle of the screen.
TEST(TextureGenerator, EffectShapesAreWhiteWithTheirAlphaWhereTheyShow) {
  // Position as a fraction of the image, with v = 0 at row 0.
  struct Probe {
    float u, v;
    bool opaque;  // alpha above 0.9 (else below 0.05)
  };
  struct Case {
    const char* name;
    std::vector<Probe> probes;
  };
  // The ring's opaque probes lie 0.4 from the centre. Those at 0.25 and 0.5 must be clear, which
  // pins the band from both sides. The glow is probed at the middle of all four edges and at two
  // inner points.
  const Case cases[] = {
      {"fx_ring",
       {{0.5f, 0.5f, false},
        {0.02f, 0.02f, false},
        {0.5f, 0.0f, false},
        {0.5f, 0.1f, true},
        {0.9f, 0.5f, true},
        {0.5f, 0.75f, false}}},
      {"fx_edge_glow",
       {{0.5f, 0.5f, false},
        {0.3f, 0.6f, false},
        {0.0f, 0.5f, true},
        {1.0f, 0.5f, true},
        {0.5f, 0.0f, true},
        {0.5f, 1.0f, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = engine::generate_texture(c.name);
    ASSERT_TRUE(image);
    for (const Probe& probe : c.probes) {
      // Scaling by size - 1 keeps u = 1 on the last column. The cast rounds down: in an image 128
      // wide, u = 0.5 reads column 63.
      const glm::vec4 p = image->pixel(static_cast<int>(probe.u * static_cast<float>(image->width - 1)),
                                       static_cast<int>(probe.v * static_cast<float>(image->height - 1)));
      SCOPED_TRACE(std::to_string(probe.u) + ", " + std::to_string(probe.v));
      if (probe.opaque) {
        EXPECT_GT(p.a, 0.9f);
        // The smallest channel stands for all three. Colour is checked only where the shape is
        // opaque, since a clear pixel's colour does not show.
        EXPECT_GT(std::min({p.r, p.g, p.b}), 0.99f) << "white, for the tint";
      } else {
        EXPECT_LT(p.a, 0.05f);
      }
    }
  }
}

// The store's ducks: each wears its own skin, so no two look alike, and the white one still
// stands out from the store's white cells by its outline.
TEST(TextureGenerator, StoreDucksWearTheirSkins) {
  std::vector<RgbaImage> icons;
  for (int i = 0; i < engine::kDuckSkinCount; ++i)
    icons.push_back(*engine::generate_texture("skinicon" + std::to_string(i)));
  // The limit is far lower than for the skins, because the difference is averaged over the whole
  // icon, including background that two icons share. Ducks that cover 30% of it and differ by 0.1
  // there score only 0.03.
  for (size_t i = 0; i < icons.size(); ++i)
    for (size_t j = i + 1; j < icons.size(); ++j)
      EXPECT_GT(pixel_difference(icons[i], icons[j]), 0.02f) << "skinicon" << i << " vs skinicon" << j;
  const RgbaImage& white = icons[1];
  int dark_edge = 0;
  for (int y = 0; y < white.height; ++y)
    for (int x = 0; x < white.width; ++x) {
      const glm::vec4 p = white.pixel(x, y);
      // Blue may go slightly higher than red and green, so a dark bluish outline counts as well.
      dark_edge += p.a > 0.99f && p.r < 0.3f && p.g < 0.3f && p.b < 0.35f;
    }
  // Scales with the image as an outline's length does, so a few dark pixels of detail are not
  // enough.
  EXPECT_GT(dark_edge, white.width) << "the white duck has no outline";
}

TEST(TextureGenerator, NamesOutsideTheListAreUnknown) {
  // An index must be written plainly and be in range: no leading zero, sign, trailing space or
  // other letter case.
  for (const char* name : {"skin11", "skin01", "skin", "skin-1", "skinx", "Skin1", "coin ", "", "icon",
                           "skinicon", "skinicon11", "skinicon01"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(engine::generate_texture(name));
  }
  for (const std::string& name : engine::generated_texture_names())
    EXPECT_TRUE(engine::generate_texture(name)) << name;
  // The names used in these tests add up to this: 11 skins, 11 skin icons, 5 other icons, 2
  // effects, the coin and white. A new generated texture needs this number raised.
  EXPECT_EQ(engine::generated_texture_names().size(), 31u);
}

TEST(TextureGenerator, CoinIsGoldAndWhiteIsWhite) {
  const glm::vec4 coin = engine::generate_texture("coin")->mean();
  EXPECT_GT(coin.r, 0.8f);
  EXPECT_GT(coin.g, 0.55f);
  EXPECT_LT(coin.b, 0.35f);
  // An exact comparison that covers alpha too, so the texture must also be fully opaque.
  EXPECT_EQ(engine::generate_texture("white")->mean(), glm::vec4(1.0f));
}

TEST(TextureSource, MissingTextureIsAMagentaAndWhiteCheckerboard) {
  const RgbaImage checker = engine::missing_texture_image();
  int magenta = 0, white = 0;
  for (int y = 0; y < checker.height; ++y)
    for (int x = 0; x < checker.width; ++x) {
      const glm::vec4 p = checker.pixel(x, y);
      magenta += p == glm::vec4(1, 0, 1, 1);
      white += p == glm::vec4(1, 1, 1, 1);
    }
  // Every pixel must equal one of the two colours exactly, so blended edges or a third colour
  // would make the sum fall short.
  EXPECT_EQ(magenta + white, checker.width * checker.height);
  EXPECT_EQ(magenta, white);
}

// Points the texture directory, which is shared by the whole process, at a temporary folder for
// one test. TearDown sets it back to "assets" so that later tests do not look in a deleted folder.
class TextureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(directory / "textures");
    engine::set_texture_directory(directory);
  }
  void TearDown() override { engine::set_texture_directory("assets"); }
  // Must stay declared before directory: members are initialised in declaration order, and
  // directory is built from this folder's path.
  ducktrail::test_support::TemporaryFolder folder;
  const std::filesystem::path directory = folder.path();
};

TEST_F(TextureFiles, PngIsReadWithItsBottomRowFirst) {
  // 2x2 PNG, rows top-down as files store them: top red, green; bottom blue, white.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  // The last argument is the row stride in bytes: 2 pixels of 4 channels.
  ASSERT_TRUE(stbi_write_png((directory / "textures/tile.png").c_str(), 2, 2, 4, pixels, 8));
  auto image = engine::load_texture_image(TextureRef{"textures/tile.png"});
  ASSERT_TRUE(image) << image.error().message;
  ASSERT_EQ(image->width, 2);
  EXPECT_EQ(image->pixel(0, 0), glm::vec4(0, 0, 1, 1)) << "v = 0 is the bottom of the picture";
  // The bottom-right pixel, last in the array. Its alpha of 128 shows that partial transparency
  // survives loading.
  EXPECT_NEAR(image->pixel(1, 0).a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(image->pixel(0, 1), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(image->pixel(1, 1), glm::vec4(0, 1, 0, 1));
}

TEST_F(TextureFiles, BadReferencesSayWhatIsWrong) {
  std::filesystem::create_directories(directory / "textures");
  { std::ofstream(directory / "textures/broken.png") << "not a png"; }
  struct Case {
    const char* name;
    const char* error_mentions;
  };
  // An absent file, one that does not decode, a .jpg, an unknown generated name and an empty
  // reference. Each must come back as an error whose message names the culprit, so a bad reference
  // can be traced.
  for (const Case& c :
       {Case{"textures/absent.png", "absent.png"}, Case{"textures/broken.png", "broken.png"},
        Case{"textures/skin.jpg", "skin.jpg"}, Case{"generated:skin42", "skin42"}, Case{"", "empty"}}) {
    SCOPED_TRACE(c.name);
    auto image = engine::load_texture_image(TextureRef{c.name});
    ASSERT_FALSE(image);
    EXPECT_NE(image.error().message.find(c.error_mentions), std::string::npos) << image.error().message;
  }
}

}  // namespace
