// Input field editing: focus by tap and loss of focus by a tap elsewhere or Enter, typing and
// backspace over multi-byte UTF-8, the character limit in UTF-16 units, cleaning of control
// characters and broken UTF-8, the placeholder, and the window's text queue.
#include <gtest/gtest.h>

#include "engine/input/text_input.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/utf8_text.h"
#include "ui_fixture.h"

namespace {

using ui_test::RectSpec;

class InputFieldTest : public ui_test::UiFixture {
 protected:
  InputFieldTest() {
    ui = &scene.add_system(std::make_unique<engine::UiSystem>(scene));
    // Centred 600x120 field (screen x 120..420, y 450..510) with a label and a placeholder.
    field_object =
        add_rect("NameField", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 120}});
    field_object->add_component<engine::Image>();
    label_object = add_rect("Text", field_object, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    label = &label_object->add_component<engine::Text>();
    hint_object = add_rect("Placeholder", field_object, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    hint_object->add_component<engine::Text>().text = "Your name";
    field = &field_object->add_component<engine::InputField>();
    field->text_component = label_object;
    field->placeholder = hint_object;
    scene.run_headless_frames(1);
  }

  void tap(glm::vec2 at) {
    scene.input().press(0, at);
    scene.input().release(0, at);
    scene.run_headless_frames(1);
  }

  engine::UiSystem* ui = nullptr;
  engine::ObjectRef field_object, label_object, hint_object;
  engine::Text* label = nullptr;
  engine::InputField* field = nullptr;
};

TEST_F(InputFieldTest, TapFocusesAndTypingEditsTheChildLabel) {
  ui->type_text("ignored");  // nothing focused yet
  EXPECT_EQ(field->text(), "");
  tap({270, 480});
  ASSERT_TRUE(field->focused());
  EXPECT_TRUE(scene.extension<engine::TextInput>().wants_text());
  ui->type_text("Dü");
  ui->type_text("😀");
  EXPECT_EQ(label->text, "Dü😀");
  ui->press_backspace();  // a whole 4-byte character
  EXPECT_EQ(label->text, "Dü");
  ui->press_backspace();  // a whole 2-byte character
  EXPECT_EQ(label->text, "D");
  for (int i = 0; i < 3; ++i) ui->press_backspace();
  EXPECT_EQ(label->text, "");
}

TEST_F(InputFieldTest, FocusEndsOnATapElsewhereOrEnter) {
  tap({270, 480});
  ASSERT_TRUE(field->focused());
  tap({270, 800});  // empty part of the screen
  EXPECT_FALSE(field->focused());
  EXPECT_FALSE(scene.extension<engine::TextInput>().wants_text());
  ui->type_text("x");
  EXPECT_EQ(field->text(), "");

  tap({270, 480});
  scene.extension<engine::TextInput>().append("ab");
  scene.extension<engine::TextInput>().submit();
  scene.extension<engine::TextInput>().append("cd");  // after Enter: not for this field
  scene.run_headless_frames(1);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_FALSE(field->focused());
}

TEST_F(InputFieldTest, WindowTextQueueIsAppliedInOrder) {
  tap({270, 480});
  auto& input = scene.extension<engine::TextInput>();
  input.append("hé");
  input.append("llo");
  input.backspace();
  input.backspace();
  input.append("p!");
  scene.run_headless_frames(1);
  EXPECT_EQ(field->text(), "hélp!");
  EXPECT_FALSE(input.has_pending());
}

TEST_F(InputFieldTest, CharacterLimitCountsUtf16Units) {
  struct Case {
    int limit;
    std::string before;
    std::string typed;
    std::string expected;
  };
  const Case cases[] = {
      {0, "", "no limit at all", "no limit at all"},
      {5, "", "abcdefgh", "abcde"},  // a paste is cut to fit
      {5, "abcde", "f", "abcde"},    // full
      {4, "ab", "é€x", "abé€"},      // two- and three-byte characters count one each
      {3, "ab", "😀", "ab"},          // an emoji needs two units: it does not fit
      {4, "ab", "😀z", "ab😀"},
  };
  for (const Case& c : cases) {
    field->character_limit = c.limit;
    label->text = c.before;
    field->insert(c.typed);
    EXPECT_EQ(field->text(), c.expected) << "limit " << c.limit << " typing " << c.typed;
  }
}

TEST_F(InputFieldTest, PlaceholderShowsWhileEmpty) {
  EXPECT_TRUE(hint_object->active_self());
  field->insert("A");
  EXPECT_FALSE(hint_object->active_self());
  field->backspace();
  EXPECT_TRUE(hint_object->active_self());
  label->text = "set by the game";  // direct writes are picked up by the layout stage
  scene.run_headless_frames(1);
  EXPECT_FALSE(hint_object->active_self());
}

TEST_F(InputFieldTest, AFieldThatGoesAwayLosesFocus) {
  tap({270, 480});
  ASSERT_TRUE(field->focused());
  field_object->set_active(false);
  scene.run_headless_frames(1);
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(ui->focused_field(), nullptr);
  EXPECT_FALSE(scene.extension<engine::TextInput>().wants_text());
}

TEST(Utf8Cleaning, KeepsWellFormedTextAndDropsTheRest) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "Duck 42", "Duck 42"},
      {"multi-byte", "Ünïcødé 日本 😀", "Ünïcødé 日本 😀"},
      {"newline and tab", "a\nb\tc\r", "abc"},
      {"DEL and a C1 control",
       "a\x7F"
       "b\xC2\x85"
       "c",
       "abc"},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       "ab"},
      {"UTF-16 surrogate",
       "a\xED\xA0\x80"
       "b",
       "ab"},
      {"past U+10FFFF",
       "a\xF4\x90\x80\x80"
       "b",
       "ab"},
      {"cut-off sequence at the end", "ab\xE2\x82", "ab"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "ab"},
      {"lead byte followed by ASCII",
       "a\xC3"
       "b",
       "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::utf8::clean_single_line(c.input), c.expected) << c.what;
}

TEST(Utf8Cleaning, Utf16Length) {
  EXPECT_EQ(engine::utf8::utf16_length(""), 0u);
  EXPECT_EQ(engine::utf8::utf16_length("abc"), 3u);
  EXPECT_EQ(engine::utf8::utf16_length("é€"), 2u);
  EXPECT_EQ(engine::utf8::utf16_length("a😀"), 3u);
}

}  // namespace
