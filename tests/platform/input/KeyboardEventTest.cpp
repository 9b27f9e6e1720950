/*
 * Feeds keys, typed text and input-method compositions into the input system and checks what a
 * reader gets after a frame. Each test injects first, runs engine.Frame(), and then reads:
 * KeyboardEvents gives the ordered list, InputString the typed text alone and CompositionString
 * the text still being composed. Described flattens a frame's events into strings, so one
 * comparison covers both content and order. The clipboard test needs neither the fixture nor a
 * frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Clipboard.h"
#include "platform/input/Input.h"

namespace {

using Engine::Input;
using Engine::KeyboardEvent;
using Engine::KeyCode;
using InputTests::DesktopInputTest;

// The frame's keyboard events as "Key", "Shift+Key", "Control+Key" or the typed text in quotes.
std::vector<std::string> Described() {
    std::vector<std::string> described;
    for (const KeyboardEvent& event : Input::KeyboardEvents()) {
        // An event without a key carries text. Its modifier flags are left out of the description,
        // so a wrong flag on a text event would go unnoticed here.
        if (event.key == KeyCode::None) {
            described.push_back("\"" + event.text + "\"");
            continue;
        }
        described.push_back(std::string(event.shift ? "Shift+" : "") +
                            (event.control ? "Control+" : "") + Engine::ToString(event.key));
    }
    return described;
}

// Counts the characters the immediate-mode GUI hears typed.
class CharacterCounter final : public Engine::Behaviour {
  public:
    std::string heard;

  protected:
    // Characters add up over every OnGUI call, so text delivered twice would show as a longer
    // string.
    void OnGUI() override { heard += Engine::GUI::CurrentEvent().character; }
};

TEST_F(DesktopInputTest, KeyboardEventsAreTheFramesPressesRepeatsAndTextInTheirOrder) {
    Input::InjectText("a");
    // A modifier's own press already carries its flag, hence "Shift+LeftShift". The release below
    // ends it before V, which is expected without "Shift+".
    Input::InjectKey(KeyCode::LeftShift, true);
    Input::InjectKeyPress(KeyCode::LeftArrow);
    Input::InjectKey(KeyCode::LeftShift, false);
    Input::InjectText("è");
    Input::InjectKey(KeyCode::LeftControl, true);
    Input::InjectKey(KeyCode::V, true);
    // V is still held, so the repeat gives a second "Control+V" that looks just like the press.
    Input::InjectKeyRepeat(KeyCode::V);
    Input::InjectMouseButton(0, true);  // no keyboard event
    engine.Frame();
    const std::vector<std::string> expected = {"\"a\"",    "Shift+LeftShift",     "Shift+LeftArrow",
                                               "\"è\"",    "Control+LeftControl", "Control+V",
                                               "Control+V"};
    EXPECT_EQ(Described(), expected);
    // The key presses between the two texts leave no trace in the string.
    EXPECT_EQ(Input::InputString(), "aè");

    // Releases are no keyboard events, and a repeat of a key no longer held is dropped.
    Input::InjectKey(KeyCode::V, false);
    Input::InjectKeyRepeat(KeyCode::V);
    engine.Frame();
    EXPECT_TRUE(Input::KeyboardEvents().empty());
}

TEST_F(DesktopInputTest, SecureTextInputKeepsTypingFromAllButTheKeyboardEvents) {
    auto* counter = Engine::SceneObject::Create("Counter")->AddComponent<CharacterCounter>();
    EXPECT_FALSE(Input::IsTextInputActive());
    Input::StartTextInput(true);
    EXPECT_TRUE(Input::IsTextInputActive());
    EXPECT_TRUE(Input::IsTextInputSecure());
    Input::InjectText("s3gr3to");
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "");
    EXPECT_EQ(counter->heard, "");
    EXPECT_EQ(Described(), std::vector<std::string>{"\"s3gr3to\""});

    // Starting again without a stop replaces the secure mode with the ordinary one, so the next
    // text reaches all readers.
    Input::StartTextInput();
    Input::InjectText("ok");
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "ok");
    EXPECT_EQ(counter->heard, "ok");
    Input::StopTextInput();
    EXPECT_FALSE(Input::IsTextInputActive());
    EXPECT_FALSE(Input::IsTextInputSecure());
}

TEST_F(DesktopInputTest, TheCompositionStandsUntilTheInputMethodChangesItOrTextInputStops) {
    Input::StartTextInput();
    Input::InjectComposition("n");
    // An injected composition shows only from the next frame, whereas StopTextInput clears it at
    // once, as the last check of this test shows.
    EXPECT_EQ(Input::CompositionString(), "");
    engine.Frame();
    EXPECT_EQ(Input::CompositionString(), "n");
    engine.Frame();
    EXPECT_EQ(Input::CompositionString(), "n");
    // The composition is emptied and its result arrives as ordinary text in the same frame, so the
    // two never show together.
    Input::InjectComposition("");
    Input::InjectText("ñ");
    engine.Frame();
    EXPECT_EQ(Input::CompositionString(), "");
    EXPECT_EQ(Input::InputString(), "ñ");

    Input::InjectComposition("ka");
    engine.Frame();
    Input::StopTextInput();
    EXPECT_EQ(Input::CompositionString(), "");
}

TEST(ClipboardTest, WithoutAWindowTheClipboardIsTheProcesssOwn) {
    Engine::Clipboard::SetText("città");
    EXPECT_EQ(Engine::Clipboard::GetText(), "città");
    // Empty text replaces the old content; it is not ignored.
    Engine::Clipboard::SetText("");
    EXPECT_EQ(Engine::Clipboard::GetText(), "");
}

}  // namespace
