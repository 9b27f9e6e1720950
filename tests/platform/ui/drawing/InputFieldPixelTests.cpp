// Text fields typed into through the window device: SDL's real event queue, pumped by the
// device each frame, on SDL's "offscreen" video driver (an OpenGL context through EGL on Mesa,
// no display needed), and the frames it draws read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CanvasDrawing.h"
#include "platform/input/Clipboard.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

namespace {

using namespace Engine;
using TestSupport::ScopedEnvironment;
using UiTests::Place;

constexpr int kWidth = 640;
constexpr int kHeight = 240;
constexpr int kRowHeight = 60;  // each field takes a row of the screen, from the top
constexpr int kFontSize = 24;

// The pixels of a rectangle of the frame, and how many of them are lit.
struct Patch {
    std::vector<uint8_t> rgb;
    int lit = 0;
    friend bool operator==(const Patch& a, const Patch& b) { return a.rgb == b.rgb; }
};

Patch PatchOf(const FrameImage& frame, int left, int top, int width, int height) {
    Patch patch;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const size_t at = (static_cast<size_t>(y) * frame.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                patch.rgb.push_back(frame.rgba[at + c]);
            if (frame.rgba[at] + frame.rgba[at + 1] + frame.rgba[at + 2] > 3 * 64)
                ++patch.lit;
        }
    }
    return patch;
}

class InputFieldPixels : public UiTests::CanvasDrawing {
  protected:
    std::unique_ptr<GraphicsDevice> OpenDevice() override {
        return OpenWindowDevice("Input fields", kWidth, kHeight);
    }
    void SetUp() override {
        CanvasDrawing::SetUp();
        if (IsSkipped())
            return;
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    }

    // A dark background across row `row` of the screen.
    SceneObject* AddRow(int row, const std::string& name) {
        SceneObject* object = SceneObject::Create(name, canvas);
        PlaceRow(RectTransform::Of(*object), row);
        object->AddComponent<Image>()->SetColor({0.1f, 0.1f, 0.1f, 1});
        return object;
    }
    // A field across the row, its white text inset by 10 pixels.
    InputField* AddField(int row, const std::string& name) {
        SceneObject* object = AddRow(row, name);
        auto* field = object->AddComponent<InputField>();
        field->SetTextComponent(AddText(object));
        return field;
    }
    // A plain label across the row, laid out as a field's text.
    void AddLabel(int row, const std::string& text) {
        AddText(AddRow(row, "Label"))->SetText(text);
    }
    // A white label laid out as a field's text.
    static Text* AddText(SceneObject* parent) {
        SceneObject* object = SceneObject::Create("Text", parent);
        RectTransform& rect = RectTransform::Of(*object);
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({1, 1});
        rect.SetSizeDelta({-20, -20});
        auto* text = object->AddComponent<Text>();
        text->SetFontSize(kFontSize);
        text->SetRaycastTarget(false);
        return text;
    }
    // Row 0 is at the top of the screen.
    static void PlaceRow(RectTransform& rect, int row) {
        Place(rect, {0, static_cast<float>(kHeight - (row + 1) * kRowHeight), kWidth, kRowHeight});
    }
    // The inside of row `row`'s text rectangle, in frame pixels from the top left.
    static Patch RowText(const FrameImage& frame, int row) {
        return PatchOf(frame, 10, row * kRowHeight + 10, kWidth - 20, kRowHeight - 20);
    }

    // Real SDL events into SDL's queue, which the device empties at the start of each frame.
    static void PushClick(int x, int yFromTop) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = yFromTop;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }
    static void PushText(const std::string& utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        ASSERT_LT(utf8.size(), sizeof(event.text.text));
        SDL_strlcpy(event.text.text, utf8.c_str(), sizeof(event.text.text));
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushKey(SDL_Keycode key) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }
    // Types each character as a keyboard would, one event a character, a frame each.
    void TypeCharacters(const std::vector<std::string>& characters) {
        for (const std::string& character : characters) {
            PushText(character);
            engine.Frame();
        }
    }

    // Set before SetUp opens the window.
    ScopedEnvironment offscreen{"SDL_VIDEODRIVER", "offscreen"};
    TestSupport::LogCapture lines;
};

TEST_F(InputFieldPixels, AnEmailTypedThroughTheWindowsEventsIsTheFieldsTextAndIsDrawn) {
    InputField* field = AddField(0, "Email");
    field->SetContentType(InputField::ContentType::EmailAddress);
    // What the field should show, drawn by a plain label in the row below, and the same text
    // without the accent in the row below that.
    AddLabel(1, "mario.rossi@esempio.itè");
    AddLabel(2, "mario.rossi@esempio.ite");
    engine.Frame();
    EXPECT_FALSE(SDL_IsTextInputActive());  // no field has the keyboard yet

    PushClick(100, kRowHeight / 2);
    engine.Frames(2);
    ASSERT_TRUE(field->IsFocused());
    EXPECT_TRUE(SDL_IsTextInputActive());
    std::vector<std::string> characters;
    for (char c : std::string("mario.rossi@esempio.it"))
        characters.emplace_back(1, c);
    characters.emplace_back("è");  // two bytes of UTF-8 in one event, as SDL composes it
    TypeCharacters(characters);
    EXPECT_EQ(field->GetText(), "mario.rossi@esempio.itè");

    PushKey(SDLK_RETURN);
    engine.Frames(2);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(SDL_IsTextInputActive());
    const FrameImage frame = Draw();
    const Patch typed = RowText(frame, 0);
    EXPECT_GT(typed.lit, 100);
    EXPECT_TRUE(typed == RowText(frame, 1)) << "the field does not draw the text typed";
    EXPECT_FALSE(typed == RowText(frame, 2)) << "the accent is not drawn";
}

TEST_F(InputFieldPixels, APasswordIsDrawnAsMasksOnlyAndReachesNoDrawingCommandNorLogLine) {
    const std::string password = "Segr3to!";
    InputField* secret = AddField(0, "Password");
    secret->SetContentType(InputField::ContentType::Password);
    AddField(1, "Plain")->SetText(password);
    AddField(2, "Masks")->SetText("********");
    engine.Frame();

    PushClick(100, kRowHeight / 2);
    engine.Frames(2);
    ASSERT_TRUE(secret->IsFocused());
    for (char c : password)
        PushText(std::string(1, c));
    PushKey(SDLK_RETURN);  // at rest, so that no caret is drawn
    engine.Frames(2);
    EXPECT_EQ(secret->GetText(), password);
    EXPECT_FALSE(secret->IsFocused());

    const FrameImage frame = Draw();
    const Patch drawn = RowText(frame, 0);
    EXPECT_GT(drawn.lit, 50);
    EXPECT_TRUE(drawn == RowText(frame, 2)) << "the password is not drawn as eight masks";
    EXPECT_FALSE(drawn == RowText(frame, 1)) << "the password is drawn as it was typed";
    // The plain field's command carries it, so the search can find it; the masked one's not.
    int carrying = 0;
    for (const GUI::Command& command : GUI::Commands())
        carrying += command.text.find(password) != std::string::npos;
    EXPECT_EQ(carrying, 1);
    for (const auto& line : lines.Lines())
        EXPECT_EQ(line.message.find(password), std::string::npos) << line.message;
}

TEST_F(InputFieldPixels, ACompositionShowsAtTheCaretAndAHeldKeyRepeats) {
    InputField* field = AddField(0, "Field");
    field->SetText("abcd");
    PushClick(600, kRowHeight / 2);  // past the text: the caret at its end
    engine.Frames(2);
    ASSERT_TRUE(field->IsFocused());
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    SDL_strlcpy(editing.edit.text, "n", sizeof(editing.edit.text));
    editing.edit.start = 1;
    ASSERT_EQ(SDL_PushEvent(&editing), 1) << SDL_GetError();
    engine.Frame();
    EXPECT_EQ(field->TextComponent()->GetText(), "abcdn");
    EXPECT_EQ(field->GetText(), "abcd");  // composed, not typed yet
    editing.edit.text[0] = '\0';
    ASSERT_EQ(SDL_PushEvent(&editing), 1) << SDL_GetError();
    PushText("ñ");
    engine.Frame();
    EXPECT_EQ(field->GetText(), "abcdñ");

    // Backspace held: the system's repeats go on deleting, a whole character each.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_BACKSPACE;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    key.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    key.key.repeat = 0;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    engine.Frame();
    EXPECT_EQ(field->GetText(), "ab");
}

TEST_F(InputFieldPixels, CopyAndPasteGoThroughTheSystemClipboard) {
    InputField* field = AddField(0, "Field");
    SDL_SetClipboardText("dagli appunti");
    EXPECT_EQ(Clipboard::GetText(), "dagli appunti");
    PushClick(100, kRowHeight / 2);
    engine.Frames(2);
    Input::InjectKey(KeyCode::LeftControl, true);
    Input::InjectKeyPress(KeyCode::V);
    Input::InjectKey(KeyCode::LeftControl, false);
    engine.Frame();
    EXPECT_EQ(field->GetText(), "dagli appunti");

    field->SetSelection(0, 5);
    Input::InjectKey(KeyCode::LeftControl, true);
    Input::InjectKeyPress(KeyCode::C);
    Input::InjectKey(KeyCode::LeftControl, false);
    engine.Frame();
    char* system = SDL_GetClipboardText();
    EXPECT_STREQ(system, "dagli");
    SDL_free(system);
}

}  // namespace
