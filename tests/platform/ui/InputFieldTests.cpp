#include <ostream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/input/Clipboard.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace UiTests {
namespace {

using namespace Engine;

// Without a graphics device every character is 0.6 of the font size wide: 12 pixels at 20.
constexpr int kFontSize = 20;
constexpr float kAdvance = 12;
// The field's text lies from x = 110 to 230 (ten characters) on the screen.
constexpr float kTextLeft = 110;
constexpr Vector2 kInField{kTextLeft + 5, 120};
constexpr Vector2 kElsewhere{600, 500};

// The first object named so under `parent`.
SceneObject* SceneObjectNamed(SceneObject* parent, const std::string& name) {
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        if (parent->Child(i)->Name() == name)
            return parent->Child(i);
    }
    return nullptr;
}

// A key as the keyboard gives it, with the modifiers held around it; a stroke without a key
// types its text.
struct Stroke {
    KeyCode key = KeyCode::None;
    bool shift = false;
    bool control = false;
    std::string text;
};
Stroke Key(KeyCode key) {
    return {key, false, false, {}};
}
Stroke ShiftKey(KeyCode key) {
    return {key, true, false, {}};
}
Stroke ControlKey(KeyCode key) {
    return {key, false, true, {}};
}
Stroke Typed(std::string text) {
    return {KeyCode::None, false, false, std::move(text)};
}

struct Heard {
    std::vector<std::string> changes;
    std::vector<std::string> endings;
    void Changed(std::string text) { changes.push_back(std::move(text)); }
    void Ended(std::string text) { endings.push_back(std::move(text)); }
};

// A field on a canvas: a white background with the field's text and placeholder in it, and a
// plain picture elsewhere that takes no keyboard.
class InputFieldTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        canvas = AddCanvas()->Owner();
        SceneObject* object = AddBox(canvas, "Field", {100, 100, 300, 40});
        background = object->GetComponent<Image>();
        field = object->AddComponent<InputField>();
        text = AddText(object, "Text");
        placeholder = AddText(object, "Placeholder");
        placeholder->SetText("E-mail");
        field->SetTextComponent(text);
        field->SetPlaceholder(placeholder);
        field->SetTargetGraphic(background);
        field->OnValueChanged() += Bind(&heard, &Heard::Changed);
        field->OnEndEdit() += Bind(&heard, &Heard::Ended);
        AddBox(canvas, "Elsewhere", {550, 450, 100, 100});
        engine.Frame();
    }

    // The engine ends the edit as it shuts down, after the fixture's own members are gone.
    void TearDown() override {
        field->OnValueChanged().Clear();
        field->OnEndEdit().Clear();
    }

    // A text of ten characters' width from (10, 5) inside the field.
    static Text* AddText(SceneObject* parent, const std::string& name) {
        auto* object = SceneObject::Create(name, parent);
        Place(RectTransform::Of(*object), {10, 5, 10 * kAdvance, 30});
        auto* shown = object->AddComponent<Text>();
        shown->SetFontSize(kFontSize);
        shown->SetRaycastTarget(false);
        return shown;
    }

    // Gives the field the keyboard with its text set and the caret at the end.
    void Focus(const std::string& initial) {
        field->SetText(initial);
        field->ActivateInputField();
        field->SetSelection(initial.size(), initial.size());
        engine.Frame();
    }
    // The strokes, all in one frame.
    void Strike(const std::vector<Stroke>& strokes) {
        for (const Stroke& stroke : strokes) {
            if (stroke.key == KeyCode::None) {
                Input::InjectText(stroke.text);
                continue;
            }
            if (stroke.shift)
                Input::InjectKey(KeyCode::LeftShift, true);
            if (stroke.control)
                Input::InjectKey(KeyCode::LeftControl, true);
            Input::InjectKeyPress(stroke.key);
            if (stroke.control)
                Input::InjectKey(KeyCode::LeftControl, false);
            if (stroke.shift)
                Input::InjectKey(KeyCode::LeftShift, false);
        }
        engine.Frame();
    }
    // The screen point over the gap before the character of that index of the text in view.
    static Vector2 Before(int index) { return {kTextLeft + kAdvance * index + 1, 120}; }

    SceneObject* canvas = nullptr;
    Image* background = nullptr;
    InputField* field = nullptr;
    Text* text = nullptr;
    Text* placeholder = nullptr;
    Heard heard;
};

struct EditCase {
    const char* name;
    std::string initial;  // the caret at its end
    std::vector<Stroke> strokes;
    std::string expected;
    size_t caret;
    std::string clipboard = {};  // what the clipboard holds first
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.name;
}

class Editing : public InputFieldTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, KeysEditTheTextByWholeCharacters) {
    const EditCase& c = GetParam();
    Clipboard::SetText(c.clipboard);
    Focus(c.initial);
    Strike(c.strokes);
    EXPECT_EQ(field->GetText(), c.expected);
    EXPECT_EQ(field->CaretPosition(), c.caret);
    EXPECT_TRUE(field->IsFocused());
}

INSTANTIATE_TEST_SUITE_P(
    InputField, Editing,
    ::testing::Values(
        EditCase{"TypingInsertsAtTheCaret", "ac", {Key(KeyCode::LeftArrow), Typed("b")}, "abc", 2},
        EditCase{"BackspaceTakesTheCharacterBefore", "abc", {Key(KeyCode::Backspace)}, "ab", 2},
        EditCase{"DeleteTakesTheCharacterAfter",
                 "abc",
                 {Key(KeyCode::Home), Key(KeyCode::Delete)},
                 "bc",
                 0},
        // "è" is two bytes, "€" three and the emoji four: each goes whole.
        EditCase{
            "BackspaceTakesATwoByteCharacterWhole", "caffè", {Key(KeyCode::Backspace)}, "caff", 4},
        EditCase{"DeleteTakesAFourByteCharacterWhole",
                 "\xF0\x9F\x98\x80x",
                 {Key(KeyCode::Home), Key(KeyCode::Delete)},
                 "x",
                 0},
        EditCase{"ArrowsStepOverAThreeByteCharacterWhole",
                 "1€2",
                 {Key(KeyCode::LeftArrow), Key(KeyCode::LeftArrow), Key(KeyCode::Backspace)},
                 "€2",
                 0},
        EditCase{"ShiftArrowsSelectAndTypingReplacesTheSelection",
                 "hello",
                 {Key(KeyCode::Home), ShiftKey(KeyCode::RightArrow), ShiftKey(KeyCode::RightArrow),
                  Typed("J")},
                 "Jllo",
                 1},
        EditCase{
            "BackspaceTakesTheSelection",
            "hello",
            {ShiftKey(KeyCode::LeftArrow), ShiftKey(KeyCode::LeftArrow), Key(KeyCode::Backspace)},
            "hel",
            3},
        EditCase{"ShiftHomeSelectsToTheStart",
                 "ciao mondo",
                 {ShiftKey(KeyCode::Home), Key(KeyCode::Delete)},
                 "",
                 0},
        EditCase{"AnArrowWithoutShiftEndsTheSelectionAtItsSide",
                 "abcd",
                 {ControlKey(KeyCode::A), Key(KeyCode::LeftArrow), Typed("x")},
                 "xabcd",
                 1},
        EditCase{"ControlASelectsAll", "abcd", {ControlKey(KeyCode::A), Typed("z")}, "z", 1},
        EditCase{"ControlArrowsMoveByWords",
                 "buon giorno",
                 {ControlKey(KeyCode::LeftArrow), Typed("x")},
                 "buon xgiorno",
                 6},
        EditCase{"ControlBackspaceTakesTheWordBefore",
                 "buon giorno",
                 {ControlKey(KeyCode::Backspace)},
                 "buon ",
                 5},
        EditCase{"PasteInsertsTheClipboardAtTheCaret",
                 "ab",
                 {Key(KeyCode::LeftArrow), ControlKey(KeyCode::V)},
                 "aciaob",
                 5,
                 "ciao"},
        EditCase{"PasteLeavesOutLineBreaksOfAOneLineField",
                 "",
                 {ControlKey(KeyCode::V)},
                 "uno due",
                 7,
                 "uno\n due\r"},
        EditCase{"CopyThenPasteDoublesTheText",
                 "ab",
                 {ControlKey(KeyCode::A), ControlKey(KeyCode::C), Key(KeyCode::End),
                  ControlKey(KeyCode::V)},
                 "abab",
                 4},
        EditCase{"CutMovesTheSelection",
                 "abc",
                 {Key(KeyCode::Home), ShiftKey(KeyCode::RightArrow), ControlKey(KeyCode::X),
                  Key(KeyCode::End), ControlKey(KeyCode::V)},
                 "bca",
                 3},
        EditCase{"KeysAndTypingOfOneFrameApplyInTheirOrder",
                 "",
                 {Typed("a"), Key(KeyCode::LeftArrow), Typed("b"), Key(KeyCode::End), Typed("c")},
                 "bac",
                 3}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(InputFieldTest, ARepeatedKeyActsOnEachRepeatWhileHeld) {
    Focus("abcd");
    Input::InjectKey(KeyCode::Backspace, true);
    Input::InjectKeyRepeat(KeyCode::Backspace);
    Input::InjectKeyRepeat(KeyCode::Backspace);
    engine.Frame();
    EXPECT_EQ(field->GetText(), "a");
    Input::InjectKey(KeyCode::Backspace, false);
    Input::InjectKeyRepeat(KeyCode::Backspace);  // a late repeat of a released key
    engine.Frame();
    EXPECT_EQ(field->GetText(), "a");
}

TEST_F(InputFieldTest, TheCharacterLimitCountsCharactersNotBytes) {
    field->SetCharacterLimit(3);
    Focus("");
    Strike({Typed("èèèè")});
    EXPECT_EQ(field->GetText(), "èèè");

    // A paste in place of a selection takes only what fits.
    field->SetCharacterLimit(5);
    Focus("abcde");
    Clipboard::SetText("XYZW");
    Strike({Key(KeyCode::Home), Key(KeyCode::RightArrow), ShiftKey(KeyCode::RightArrow),
            ShiftKey(KeyCode::RightArrow), ControlKey(KeyCode::V)});
    EXPECT_EQ(field->GetText(), "aXYde");

    // A text set from code is held to it too, and a lower limit cuts the text.
    field->SetText("0123456789");
    EXPECT_EQ(field->GetText(), "01234");
    field->SetCharacterLimit(2);
    EXPECT_EQ(field->GetText(), "01");
}

struct ContentCase {
    InputField::ContentType type;
    std::string typed;
    std::string kept;
};

std::ostream& operator<<(std::ostream& out, const ContentCase& c) {
    return out << static_cast<int>(c.type) << " " << c.typed;
}

class Content : public InputFieldTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(Content, EachContentTypeKeepsOnlyWhatItAccepts) {
    const ContentCase& c = GetParam();
    field->SetContentType(c.type);
    Focus("");
    Strike({Typed(c.typed)});
    EXPECT_EQ(field->GetText(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    InputField, Content,
    ::testing::Values(
        ContentCase{InputField::ContentType::Standard, "Ciao, mondo!\t", "Ciao, mondo!"},
        ContentCase{InputField::ContentType::EmailAddress, "mario rossi@esempio.it",
                    "mariorossi@esempio.it"},
        ContentCase{InputField::ContentType::EmailAddress, "a@b@c,d;è", "a@bcdè"},
        ContentCase{InputField::ContentType::IntegerNumber, "-12a3-", "-123"},
        ContentCase{InputField::ContentType::DecimalNumber, "3.1.4", "3.14"},
        ContentCase{InputField::ContentType::Pin, "12ab34", "1234"},
        ContentCase{InputField::ContentType::Alphanumeric, "a-b c1ñ", "abc1ñ"},
        ContentCase{InputField::ContentType::Name, "Anna-Maria O'Neil 3", "Anna-Maria O'Neil "},
        ContentCase{InputField::ContentType::Password, "p4 ss!", "p4 ss!"}));

TEST_F(InputFieldTest, ReturnAndAPressElsewhereEndTheEditOnce) {
    Tap(kInField);
    ASSERT_TRUE(field->IsFocused());
    EXPECT_EQ(EventSystem::Current()->SelectedObject(), field->Owner());
    EXPECT_TRUE(Input::IsTextInputActive());
    Strike({Typed("uno"), Key(KeyCode::Return), Typed("due")});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "uno");  // what came after Return typed nothing
    EXPECT_EQ(heard.endings, std::vector<std::string>{"uno"});
    EXPECT_EQ(EventSystem::Current()->SelectedObject(), nullptr);
    EXPECT_FALSE(Input::IsTextInputActive());

    Tap(kInField);
    Strike({Key(KeyCode::End), Typed("!")});
    Tap(kElsewhere);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(heard.endings, (std::vector<std::string>{"uno", "uno!"}));
    EXPECT_FALSE(field->WasCanceled());
    Strike({Typed("?")});
    EXPECT_EQ(field->GetText(), "uno!");

    // A press on nothing at all ends it as well.
    Tap(kInField);
    Tap({5, 5});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(heard.endings.size(), 3u);
}

TEST_F(InputFieldTest, OneFieldAtATimeHasTheKeyboard) {
    auto* password = AddBox(canvas, "Password", {100, 200, 300, 40})->AddComponent<InputField>();
    password->SetContentType(InputField::ContentType::Password);
    field->ActivateInputField();
    password->ActivateInputField();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(heard.endings.size(), 1u);
    EXPECT_TRUE(password->IsFocused());
    EXPECT_EQ(EventSystem::Current()->SelectedObject(), password->Owner());
    // The keyboard stays on, now for a password.
    EXPECT_TRUE(Input::IsTextInputActive());
    EXPECT_TRUE(Input::IsTextInputSecure());
    Strike({Typed("x")});
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(password->GetText(), "x");

    // The field that lost the keyboard ending its edit again takes nothing from the new owner.
    field->DeactivateInputField();
    EXPECT_TRUE(Input::IsTextInputActive());
    Tap(kInField);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_FALSE(password->IsFocused());
    EXPECT_FALSE(Input::IsTextInputSecure());
}

TEST_F(InputFieldTest, EscapePutsBackTheTextTheFieldHadWhenFocused) {
    field->SetText("abc");
    Tap(kInField);
    Strike({Key(KeyCode::End), Typed("def")});
    EXPECT_EQ(field->GetText(), "abcdef");
    heard.changes.clear();
    Strike({Key(KeyCode::Escape)});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_TRUE(field->WasCanceled());
    EXPECT_EQ(field->GetText(), "abc");
    EXPECT_EQ(heard.changes, std::vector<std::string>{"abc"});
    EXPECT_EQ(heard.endings, std::vector<std::string>{"abc"});
    engine.Frame();
    EXPECT_EQ(text->GetText(), "abc");
}

TEST_F(InputFieldTest, ValueChangedComesWithEachChangeAndOnlyThen) {
    field->SetText("a");
    field->SetText("a");
    Focus("a");
    Strike({Typed("b"), Key(KeyCode::LeftArrow), Key(KeyCode::Delete)});
    Strike({Key(KeyCode::Delete)});  // nothing after the caret
    EXPECT_EQ(heard.changes, (std::vector<std::string>{"a", "ab", "a"}));
}

TEST_F(InputFieldTest, AFieldThatIsNotInteractableTakesNoKeyboardAndIsDrawnDimmed) {
    ASSERT_EQ(background->GetColor(), Color::White());
    field->SetInteractable(false);
    EXPECT_EQ(background->GetColor(), field->DisabledColor());
    Tap(kInField);
    field->ActivateInputField();
    Strike({Typed("x")});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "");
    EXPECT_FALSE(Input::IsTextInputActive());

    field->SetInteractable(true);
    EXPECT_EQ(background->GetColor(), Color::White());
    Tap(kInField);
    Strike({Typed("x")});
    ASSERT_TRUE(field->IsFocused());
    // Switched off while typed into: the edit ends and typing goes nowhere.
    field->SetInteractable(false);
    Strike({Typed("y")});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "x");
    EXPECT_EQ(heard.endings, std::vector<std::string>{"x"});
}

TEST_F(InputFieldTest, APressPlacesTheCaretADragSelectsAndADoublePressSelectsAWord) {
    field->SetText("mario.rossi");
    Tap(Before(3));
    EXPECT_EQ(field->CaretPosition(), 3u);
    EXPECT_EQ(field->SelectedText(), "");
    // Past the middle of a character is after it.
    Tap({kTextLeft + kAdvance * 4 + 7, 120});
    EXPECT_EQ(field->CaretPosition(), 5u);

    engine.Frames(10);  // long enough for the next press to be a single one
    Down(1, Before(1));
    Move(1, Before(4));
    Up(1, Before(4));
    EXPECT_EQ(field->SelectedText(), "ari");

    engine.Frames(10);
    Tap(Before(7));
    Tap(Before(7));
    EXPECT_EQ(field->SelectedText(), "rossi");
}

TEST_F(InputFieldTest, ThePlaceholderShowsWhileTheTextIsEmptyAndNothingIsComposed) {
    EXPECT_TRUE(placeholder->Enabled());
    Tap(kInField);
    EXPECT_TRUE(placeholder->Enabled());
    Input::InjectComposition("n");  // an input method composing "ñ"
    engine.Frame();
    EXPECT_FALSE(placeholder->Enabled());
    EXPECT_EQ(text->GetText(), "n");
    EXPECT_EQ(field->GetText(), "");
    Input::InjectComposition("");
    Input::InjectText("ñ");
    engine.Frame();
    EXPECT_FALSE(placeholder->Enabled());
    EXPECT_EQ(text->GetText(), "ñ");
    Strike({Key(KeyCode::Backspace)});
    EXPECT_TRUE(placeholder->Enabled());
    field->SetText("x");
    engine.Frame();
    EXPECT_FALSE(placeholder->Enabled());
}

TEST_F(InputFieldTest, LongTextScrollsToKeepTheCaretInView) {
    Focus("");
    Strike({Typed("abcdefghijklmnopqrst")});
    // Ten characters fit: the view ends at the caret.
    EXPECT_EQ(text->GetText(), "klmnopqrst");
    Strike({Key(KeyCode::Home)});
    EXPECT_EQ(text->GetText(), "abcdefghij");
    Strike({Key(KeyCode::End), Key(KeyCode::Backspace), Key(KeyCode::Backspace)});
    EXPECT_EQ(text->GetText(), "ijklmnopqr");
    // A press lands on the character shown there, not the one at that place of the whole text.
    Tap(Before(2));
    EXPECT_EQ(field->CaretPosition(), 10u);
    // At rest the field shows its start.
    Tap(kElsewhere);
    EXPECT_EQ(text->GetText(), "abcdefghij");
}

TEST_F(InputFieldTest, TheCaretStandsAtItsPlaceAndBlinksAndASelectionIsHighlighted) {
    Focus("");
    Strike({Typed("abc")});
    const auto drawn = [&](const char* name) {
        SceneObject* object = SceneObjectNamed(text->Owner(), name);
        return object ? object->GetComponent<Image>() : nullptr;
    };
    Image* caret = drawn("Caret");
    Image* highlight = drawn("Selection");
    ASSERT_TRUE(caret && highlight);
    EXPECT_TRUE(caret->Enabled());
    EXPECT_FALSE(highlight->Enabled());
    const Rect at = caret->GetRectTransform().ScreenRect();
    EXPECT_NEAR(at.x + at.width / 2, kTextLeft + 3 * kAdvance, 1);
    EXPECT_EQ(caret->GetColor(), field->CaretColor());

    // 0.85 blinks a second: on for the first 0.59 seconds of each, then off.
    engine.Frames(3);
    EXPECT_TRUE(caret->Enabled());
    engine.Frames(4);
    EXPECT_FALSE(caret->Enabled());
    Strike({Typed("d")});  // typing shows it at once
    EXPECT_TRUE(caret->Enabled());

    Strike({ShiftKey(KeyCode::LeftArrow), ShiftKey(KeyCode::LeftArrow)});
    EXPECT_FALSE(caret->Enabled());
    EXPECT_TRUE(highlight->Enabled());
    const Rect selected = highlight->GetRectTransform().ScreenRect();
    EXPECT_NEAR(selected.x, kTextLeft + 2 * kAdvance, 1);
    EXPECT_NEAR(selected.width, 2 * kAdvance, 1);

    Tap(kElsewhere);
    EXPECT_FALSE(caret->Enabled());
    EXPECT_FALSE(highlight->Enabled());
}

// The caret stands on the shown line wherever the text's alignment puts that line: at its
// box's top, middle or bottom, from its left, centred or to its right.
TEST_F(InputFieldTest, TheCaretFollowsTheTextsAlignment) {
    const Rect box = text->GetRectTransform().ScreenRect();
    const float slack = box.width - 3 * kAdvance;  // "abc" leaves this much of the line
    struct Case {
        Engine::TextAnchor alignment;
        float lineStart;  // from the box's left edge
        float row;        // 1 at the box's top, 0.5 in its middle, 0 at its bottom
    };
    for (const Case c :
         {Case{Engine::TextAnchor::UpperLeft, 0, 1}, Case{Engine::TextAnchor::MiddleLeft, 0, 0.5f},
          Case{Engine::TextAnchor::MiddleCenter, slack / 2, 0.5f},
          Case{Engine::TextAnchor::LowerRight, slack, 0}}) {
        text->SetAlignment(c.alignment);
        Focus("abc");
        const Rect at = SceneObjectNamed(text->Owner(), "Caret")
                            ->GetComponent<Image>()
                            ->GetRectTransform()
                            .ScreenRect();
        const int alignment = static_cast<int>(c.alignment);
        EXPECT_NEAR(at.x + at.width / 2, box.x + c.lineStart + 3 * kAdvance, 1) << alignment;
        // The caret's own point at the row's fraction of it lies on the box's at that fraction.
        EXPECT_NEAR(at.y + c.row * at.height, box.y + c.row * box.height, 1) << alignment;
    }
}

TEST_F(InputFieldTest, APasswordFieldShowsOnlyMaskCharactersAndKeepsItsTextToItself) {
    const std::string password = "Segreto€1";
    field->SetContentType(InputField::ContentType::Password);
    Clipboard::SetText("before");
    Tap(kInField);
    EXPECT_TRUE(Input::IsTextInputSecure());
    Input::InjectText(password);
    engine.Frame();
    EXPECT_EQ(Input::InputString(), "");  // withheld from anything else that reads typing
    EXPECT_EQ(field->GetText(), password);
    EXPECT_EQ(text->GetText(), "*********");  // one mask a character: "€" is one
    Strike({ControlKey(KeyCode::A), ControlKey(KeyCode::C), ControlKey(KeyCode::X)});
    EXPECT_EQ(Clipboard::GetText(), "before");
    EXPECT_EQ(field->GetText(), password);
    // A double press selects the whole text: its words are not to be told apart.
    engine.Frames(10);
    Tap(Before(2));
    Tap(Before(2));
    EXPECT_EQ(field->SelectedText(), password);
    Tap(kElsewhere);
    EXPECT_FALSE(Input::IsTextInputSecure());
    for (const auto& line : lines.Lines())
        EXPECT_EQ(line.message.find("Segreto"), std::string::npos) << line.message;
}

TEST_F(InputFieldTest, ClearingTheTextOfAFieldAtRestEmptiesWhatItShows) {
    field->SetText("mario@esempio.it");
    engine.Frame();
    EXPECT_EQ(text->GetText(), "mario@esem");
    field->SetText("");
    engine.Frame();
    EXPECT_EQ(text->GetText(), "");
    EXPECT_TRUE(placeholder->Enabled());
}

}  // namespace
}  // namespace UiTests
