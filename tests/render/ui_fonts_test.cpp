// The UI's font atlas as the UI builds it (no window needed): a character above U+FFFF is one
// glyph of its own in every bake, regular and bold, and the joiners and variation selectors
// inside emoji sequences take no room.
#include "engine/ui/ui_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace {

// The atlas is filled once before the first test; each test then walks every bake and compares the
// width of whole strings with the metrics of single glyphs. That comparison shows whether the text
// decoder and the glyph table agree.
class UiFontsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    atlas_ = std::make_unique<ImFontAtlas>();
    fonts_.load(*atlas_);
  }
  // The atlas owns the ImFont objects, so a pointer taken from bakes() is dead after this.
  static void TearDownTestSuite() { atlas_.reset(); }

  struct Bake {
    ImFont* font;
    std::string name;
  };
  // Names each bake for failure messages: a size of 24 gives "24" and "24 bold".
  static std::vector<Bake> bakes() {
    std::vector<Bake> all;
    for (float size : engine::UiFonts::kBakedSizes)
      for (bool bold : {false, true})
        all.push_back(
            {fonts_.pick(bold, size), std::to_string(static_cast<int>(size)) + (bold ? " bold" : "")});
    return all;
  }
  // Measures at the font's own baked size, so advances are not scaled and can be compared with
  // AdvanceX directly.
  static float width(const ImFont& font, const char* text) {
    return font.CalcTextSizeA(font.FontSize, FLT_MAX, 0.0f, text).x;
  }

  static inline std::unique_ptr<ImFontAtlas> atlas_;
  static inline engine::UiFonts fonts_;
};

TEST_F(UiFontsTest, ALetterAndAnEmojiMeasureAsTwoGlyphs) {
  for (const Bake& bake : bakes()) {
    SCOPED_TRACE(bake.name);
    const ImFont& font = *bake.font;
    // The NoFallback lookup returns null for a missing character instead of hiding the gap behind
    // the fallback glyph.
    const ImFontGlyph* letter = font.FindGlyphNoFallback(0x00E4);  // ä
    const ImFontGlyph* emoji = font.FindGlyphNoFallback(0x1F600);  // 😀
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(emoji, nullptr) << "no glyph of its own for U+1F600";
    EXPECT_NE(emoji, font.FallbackGlyph);
    EXPECT_TRUE(emoji->Visible);
    EXPECT_GT(emoji->AdvanceX, font.FontSize * 0.5f) << "an emoji is about as wide as it is tall";
    // Two bytes for U+00E4, then four for U+1F600: decoded as anything but two characters, the sum
    // would differ.
    EXPECT_FLOAT_EQ(width(font, "\xC3\xA4\xF0\x9F\x98\x80"), letter->AdvanceX + emoji->AdvanceX);
  }
}

TEST_F(UiFontsTest, JoinersAndPresentationSelectorsTakeNoRoom) {
  struct Case {
    const char* text;
    const char* drawn_as;
  };
  const Case cases[] = {
      {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4"},  // ❤️ (U+FE0F) as ❤
      {"\xE2\x98\xBA\xEF\xB8\x8E", "\xE2\x98\xBA"},  // ☺︎ (U+FE0E) as ☺
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA6",
       "\xF0\x9F\x91\xA9\xF0\x9F\x91\xA6"},  // 👩‍👦 as 👩👦
  };
  for (const Bake& bake : bakes()) {
    SCOPED_TRACE(bake.name);
    for (const Case& c : cases) {
      // Without this, two strings of width zero would pass as equal.
      EXPECT_GT(width(*bake.font, c.drawn_as), 0.0f);
      EXPECT_FLOAT_EQ(width(*bake.font, c.text), width(*bake.font, c.drawn_as)) << c.text;
    }
    // Each of these needs a glyph entry that is present but invisible.
    for (ImWchar invisible : {0x200D, 0xFE0E, 0xFE0F}) {
      const ImFontGlyph* glyph = bake.font->FindGlyphNoFallback(invisible);
      ASSERT_NE(glyph, nullptr) << "U+" << std::hex << invisible << " would draw the fallback glyph";
      EXPECT_FALSE(glyph->Visible);
    }
  }
}

}  // namespace
