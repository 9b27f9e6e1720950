/*
 * Checks which GUI commands the canvases produce in a frame, with what content and in what order.
 * Each test builds a small hierarchy, runs the engine for a frame and then reads the command list,
 * so a change to the scene shows only after another frame. For the order tests, boxes get distinct
 * shades of red as numbers, and a helper turns the commands back into short strings that can be
 * compared as one list.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Text.h"

namespace UiTests {
namespace {

using namespace Engine;
using Kind = GUI::Command::Kind;

// The frame's commands by what they draw: the text of a label, the tint's red for a texture.
std::vector<std::string> Drawn() {
    std::vector<std::string> drawn;
    for (const GUI::Command& command : GUI::Commands()) {
        // Undoes Red(): a tint of 0.3 becomes "image 3". Rounding is needed because tenths are not
        // exact in floating point, and cutting off the fraction could give the number below.
        drawn.push_back(command.kind == Kind::Texture
                            ? "image " + std::to_string(std::lround(command.tint.r * 10))
                            : "text " + command.text);
    }
    return drawn;
}

// Use a different number from 0 to 10 for each box in a test, as the number is all that tells the
// boxes apart in Drawn().
Color Red(int tenths) {
    return {static_cast<float>(tenths) / 10, 0, 0, 1};
}

// Draws a label from its OnGUI, as a script's immediate-mode overlay would.
class GuiScript : public Behaviour {
  protected:
    void OnGUI() override { GUI::Label({0, 0, 10, 10}, "ongui"); }
};

TEST_F(UiTest, ImagesAndTextsBecomeGuiCommandsFromTheTopLeftCorner) {
    SceneObject* canvas = AddCanvas()->Owner();
    // Two by two pixels of four bytes each, hence 16 bytes.
    auto picture = std::make_shared<const Texture2D>("Picture", 2, 2, std::vector<uint8_t>(16, 9));
    auto* pictured = AddBox(canvas, "Pictured", {10, 20, 30, 40}, {1, 0.5f, 0.25f, 0.75f})
                         ->GetComponent<Image>();
    pictured->SetSprite(picture);
    AddBox(canvas, "Plain", {700, 500, 100, 100}, {0, 1, 0, 1});
    SceneObject* caption = SceneObject::Create("Caption", canvas);
    Place(RectTransform::Of(*caption), {100, 0, 200, 30});
    auto* text = caption->AddComponent<Text>();
    text->SetText("Hello");
    text->SetFontSize(22);
    text->SetColor({0, 0, 1, 1});
    engine.Frame();

    const std::vector<GUI::Command>& commands = GUI::Commands();
    // An assertion that stops the test, as the lines below index the list.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, Kind::Texture);
    // Boxes are placed from the bottom left and GUI rectangles from the top left, so y becomes 600
    // - 20 - 40 = 540 on the 600 pixel high screen.
    EXPECT_EQ(commands[0].position, (Rect{10, 540, 30, 40}));
    // Compares pointers: the command refers to the very texture that was set.
    EXPECT_EQ(commands[0].image, picture);
    EXPECT_EQ(commands[0].tint, (Color{1, 0.5f, 0.25f, 0.75f}));

    // Without a picture, a rectangle of the plain colour: a white image tinted by it.
    EXPECT_EQ(commands[1].kind, Kind::Texture);
    // The box reaches the top edge: 600 - 500 - 100 = 0.
    EXPECT_EQ(commands[1].position, (Rect{700, 0, 100, 100}));
    ASSERT_NE(commands[1].image, nullptr);
    ASSERT_EQ(commands[1].image->Width() * commands[1].image->Height(), 1);
    EXPECT_EQ(commands[1].image->GetPixel(0, 0), Color::White());
    EXPECT_EQ(commands[1].tint, (Color{0, 1, 0, 1}));

    EXPECT_EQ(commands[2].kind, Kind::Label);
    EXPECT_EQ(commands[2].position, (Rect{100, 570, 200, 30}));
    EXPECT_EQ(commands[2].text, "Hello");
    EXPECT_EQ(commands[2].style.fontSize, 22);
    EXPECT_EQ(commands[2].style.textColor, (Color{0, 0, 1, 1}));
}

TEST_F(UiTest, GraphicsDrawInHierarchyOrderAndCanvasesInSortingOrder) {
    // Created in neither ascending nor descending sorting order, so the expected list can't come
    // from creation order alone.
    SceneObject* front = AddCanvas(5, "Front")->Owner();
    SceneObject* back = AddCanvas(-1, "Back")->Owner();
    SceneObject* middle = AddCanvas(0, "Middle")->Owner();
    AddBox(front, "F", {0, 0, 10, 10}, Red(9));
    SceneObject* parent = AddBox(back, "Parent", {0, 0, 10, 10}, Red(1));
    AddBox(parent, "Child", {0, 0, 10, 10}, Red(2));
    AddBox(parent, "Later child", {0, 0, 10, 10}, Red(3));
    AddBox(back, "Later sibling", {0, 0, 10, 10}, Red(4));
    AddBox(middle, "M", {0, 0, 10, 10}, Red(5));
    engine.Frame();
    // Lowest sorting order first. Within a canvas a parent comes before its children, and all of
    // its children before its next sibling, so 4 follows 2 and 3.
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 1", "image 2", "image 3", "image 4",
                                                 "image 5", "image 9"}));

    // Equal orders draw in the order the canvases were enabled: the one enabled last on top.
    middle->GetComponent<Canvas>()->SetSortingOrder(-1);
    engine.Frame();
    // Middle now ties with Back at -1. Back was enabled first and still draws first, so the list
    // is unchanged.
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 1", "image 2", "image 3", "image 4",
                                                 "image 5", "image 9"}));
    // Disabling and enabling moves Back behind Middle among the equals, so 5 now comes before 1 to
    // 4. Front, with its order of 5, stays on top.
    back->GetComponent<Canvas>()->SetEnabled(false);
    back->GetComponent<Canvas>()->SetEnabled(true);
    engine.Frame();
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 5", "image 1", "image 2", "image 3",
                                                 "image 4", "image 9"}));
}

TEST_F(UiTest, WhatIsSwitchedOffIsNotDrawn) {
    Canvas* canvas = AddCanvas();
    SceneObject* hiddenParent = AddBox(canvas->Owner(), "Hidden parent", {0, 0, 10, 10}, Red(1));
    AddBox(hiddenParent, "Under it", {0, 0, 10, 10}, Red(2));
    AddBox(canvas->Owner(), "Switched off", {0, 0, 10, 10}, Red(3))
        ->GetComponent<Image>()
        ->SetEnabled(false);
    AddBox(canvas->Owner(), "Shown", {0, 0, 10, 10}, Red(4));
    // Making the parent inactive hides its child 2 as well, though the child itself was never
    // switched off. Box 3 stays active and only its Image is disabled.
    hiddenParent->SetActive(false);
    engine.Frame();
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 4"}));

    // Box 4 is still enabled, so the empty list comes from the canvas alone.
    canvas->SetEnabled(false);
    engine.Frame();
    EXPECT_TRUE(GUI::Commands().empty());
    // A graphic outside any canvas is not drawn either.
    AddBox(nullptr, "Loose", {0, 0, 10, 10}, Red(5));
    engine.Frame();
    EXPECT_TRUE(GUI::Commands().empty());
}

TEST_F(UiTest, ACanvasInsideAnotherDrawsAsPartOfIt) {
    SceneObject* outer = AddCanvas(0, "Outer")->Owner();
    AddBox(outer, "First", {0, 0, 10, 10}, Red(1));
    SceneObject* inner = AddBox(outer, "Inner", {0, 0, 10, 10}, Red(2));
    // As a canvas of its own, an order of 100 would draw this after the other canvas at 50. Inside
    // the outer one the order has no effect.
    inner->AddComponent<Canvas>()->SetSortingOrder(100);
    AddBox(inner, "In inner", {0, 0, 10, 10}, Red(3));
    AddBox(outer, "Last", {0, 0, 10, 10}, Red(4));
    SceneObject* other = AddCanvas(50, "Other")->Owner();
    AddBox(other, "Other's", {0, 0, 10, 10}, Red(5));
    engine.Frame();
    // 3 keeps its place between 2 and 4, and 5 comes last because 50 is above the outer canvas's
    // 0.
    EXPECT_EQ(Drawn(),
              (std::vector<std::string>{"image 1", "image 2", "image 3", "image 4", "image 5"}));
}

TEST_F(UiTest, CanvasesDrawUnderWhatOnGuiCallsDraw) {
    // The script is created before the canvas, yet its label must come after the box.
    SceneObject::Create("Script")->AddComponent<GuiScript>();
    AddBox(AddCanvas()->Owner(), "Box", {0, 0, 10, 10}, Red(1));
    // After two frames the list still holds one image and one text, so commands don't pile up from
    // frame to frame.
    engine.Frames(2);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 1", "text ongui"}));
}

// Throws from its drawing, as a faulty graphic of the app might.
class FaultyGraphic : public Graphic {
  protected:
    // The message is looked for in the log by the test below.
    void DrawAt(const Rect&) override { throw std::runtime_error("cannot draw this"); }
};

TEST_F(UiTest, AGraphicThatThrowsIsLoggedAndTheOthersStillDraw) {
    SceneObject* canvas = AddCanvas()->Owner();
    // Placed ahead of the fine box in the hierarchy, so the exception comes before the box's turn
    // to draw.
    SceneObject::Create("Faulty", canvas)->AddComponent<FaultyGraphic>();
    AddBox(canvas, "Fine", {0, 0, 10, 10}, Red(1));
    engine.Frame();
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"image 1"}));
    // The captured log is printed in full if the message is not found.
    EXPECT_TRUE(lines.Contains("cannot draw this")) << lines.All();
}

}  // namespace
}  // namespace UiTests
