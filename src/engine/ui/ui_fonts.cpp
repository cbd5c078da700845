// Font baking. Glyph ranges: Latin (with Latin Extended-A), Greek, Cyrillic and the punctuation
// and symbols that labels use, the largest bake Latin-1 only; oversampling is reduced on the
// large bakes, where it no longer shows, to keep the atlas small. Emoji come from Symbola,
// merged after DejaVu: baked once per size into the regular font of the two smaller bakes and
// shared from there by the bold fonts and, scaled up, by the largest bake.
#include "engine/ui/ui_fonts.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

// Emoji sit above U+FFFF; the build's Dear ImGui must use 32-bit characters (IMGUI_USE_WCHAR32).
static_assert(sizeof(ImWchar) == 4, "Dear ImGui built with 16-bit ImWchar cannot hold emoji");

namespace engine {
namespace {

constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kEmojiPath = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// The large bake holds Latin-1 only (titles and numbers); other letters scale up from the middle one.
const ImWchar kLatinRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2193,  // arrows
    0x2605, 0x2606,  // stars
    0x2713, 0x2717,  // check marks, crosses
    0,
};
const ImWchar kWideRanges[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2193,  // arrows
    0x2605, 0x2606,  // stars
    0x2713, 0x2717,  // check marks, crosses
    0,
};
// Unicode's emoji from U+2000 on (below it, only digits, # and * and the already loaded © ®),
// in ranges that skip the long runs of Symbola's other symbols; the pictograph blocks are taken
// whole (Symbola 10 draws them up to U+1F9E6). Joiners and variation selectors (U+200D, U+FE0E,
// U+FE0F) are invisible and take no room: without them a "❤️" would end in the fallback glyph.
const ImWchar kEmojiRanges[] = {
    0x200D,  0x200D,   // zero-width joiner
    0xFE0E,  0xFE0F,   // text and emoji presentation selectors
    0x203C,  0x2049,   // ‼ ⁉
    0x2122,  0x2122,   // ™
    0x2139,  0x2139,   // ℹ
    0x2194,  0x21AA,   // ↔ … ↪
    0x231A,  0x2328,   // ⌚ ⌛ ⌨
    0x23CF,  0x23CF,   // ⏏
    0x23E9,  0x23FA,   // ⏩ … ⏺
    0x24C2,  0x24C2,   // Ⓜ
    0x25AA,  0x25C0,   // ▪ ▫ ▶ ◀
    0x25FB,  0x2764,   // ◻ … ❤: miscellaneous symbols, most dingbats
    0x2795,  0x27BF,   // ➕ … ➿
    0x2934,  0x2935,   // ⤴ ⤵
    0x2B05,  0x2B1C,   // ⬅ ⬆ ⬇ ⬛ ⬜
    0x2B50,  0x2B55,   // ⭐ ⭕
    0x3297,  0x3299,   // ㊗ ㊙
    0x1F004, 0x1F004,  // 🀄
    0x1F0CF, 0x1F0CF,  // 🃏
    0x1F170, 0x1F64F,  // enclosed letters and ideographs, flags' letters, pictographs, emoticons
    0x1F680, 0x1F6FF,  // transport and map
    0x1F7E0, 0x1F7F0,  // coloured circles and squares
    0x1F900, 0x1F9FF,  // supplemental pictographs
    0x1FA70, 0x1FAFF,  // pictographs extended-A
    0,
};

bool is_large(float size) { return size > 40.0f; }

ImFont* add_font(ImFontAtlas& atlas, const char* path, float size) {
  ImFontConfig config;
  config.OversampleH = is_large(size) ? 1 : 2;
  config.OversampleV = 1;
  config.PixelSnapH = is_large(size);
  return atlas.AddFontFromFileTTF(path, size, &config,
                                  size >= UiFonts::kBakedSizes.back() ? kLatinRanges : kWideRanges);
}

// Merges the emoji into the font added last. Pictographs need no oversampling.
void merge_emoji(ImFontAtlas& atlas, float size) {
  ImFontConfig config;
  config.MergeMode = true;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = is_large(size);
  atlas.AddFontFromFileTTF(kEmojiPath, size, &config, kEmojiRanges);
}

bool is_emoji(ImWchar c) {
  for (const ImWchar* range = kEmojiRanges; range[0]; range += 2)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

// Gives `to` the emoji glyphs of the built font `from`, drawn from the same atlas pixels and
// scaled by the ratio of the two sizes, on `to`'s own baseline.
void share_emoji(const ImFont& from, ImFont& to) {
  const float scale = to.FontSize / from.FontSize;
  const float shift_y = to.Ascent - from.Ascent * scale;
  if (!to.Glyphs.empty() && to.Glyphs.back().Codepoint == '\t')
    to.Glyphs.pop_back();  // the lookup build below appends it again
  for (const ImFontGlyph& g : from.Glyphs) {
    if (!is_emoji(static_cast<ImWchar>(g.Codepoint)) ||
        to.FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint)))
      continue;
    to.AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0 * scale, g.Y0 * scale + shift_y,
                g.X1 * scale, g.Y1 * scale + shift_y, g.U0, g.V0, g.U1, g.V1, g.AdvanceX * scale);
  }
  to.BuildLookupTable();
}

}  // namespace

void UiFonts::load(ImFontAtlas& atlas) {
  const bool have_regular = std::filesystem::exists(kRegularPath);
  const bool have_bold = std::filesystem::exists(kBoldPath);
  const bool have_emoji = have_regular && std::filesystem::exists(kEmojiPath);
  if (!have_regular || !have_bold)
    spdlog::warn("UI font missing ({}): using the built-in font", !have_regular ? kRegularPath : kBoldPath);
  else if (!have_emoji)
    spdlog::warn("UI emoji font missing ({}): emoji are drawn as '?'", kEmojiPath);
  ImFont* fallback = (!have_regular || !have_bold) ? atlas.AddFontDefault() : nullptr;
  // The bakes that hold their own emoji: all but the largest, which scales up the middle one's.
  const size_t emoji_bakes = kBakedSizes.size() - 1;
  for (size_t i = 0; i < kBakedSizes.size(); ++i) {
    regular_[i] = have_regular ? add_font(atlas, kRegularPath, kBakedSizes[i]) : fallback;
    if (have_emoji && i < emoji_bakes) merge_emoji(atlas, kBakedSizes[i]);
    bold_[i] = have_bold ? add_font(atlas, kBoldPath, kBakedSizes[i]) : regular_[i];
  }
  // The texture only as tall as its glyphs (OpenGL ES 3 takes any size): the emoji would
  // otherwise double it to the next power of two.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  atlas.Build();
  for (size_t i = 0; have_emoji && i < kBakedSizes.size(); ++i) {
    const ImFont& source = *regular_[std::min(i, emoji_bakes - 1)];
    if (regular_[i] != &source) share_emoji(source, *regular_[i]);
    if (bold_[i] != regular_[i]) share_emoji(source, *bold_[i]);
  }
  // The atlas is complete: release the font files and glyph lists it was built from.
  atlas.ClearInputData();
}

ImFont* UiFonts::pick(bool bold, float pixel_size, bool wide_script) const {
  const auto& fonts = bold ? bold_ : regular_;
  const size_t usable = wide_script ? kBakedSizes.size() - 1 : kBakedSizes.size();
  for (size_t i = 0; i < usable; ++i)
    if (kBakedSizes[i] >= pixel_size * 0.92f) return fonts[i];
  return fonts[usable - 1];
}

}  // namespace engine
