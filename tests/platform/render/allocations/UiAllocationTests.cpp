// The user interface's drawing path allocates nothing per frame once a screen has been drawn:
// the GUI's commands keep their storage, and the overlay keeps its text layouts and vertices.
// A binary of its own, for it counts the allocations of the whole process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Texture2D.h"
#include "platform/input/Input.h"
#include "platform/render/internal/OverlayRenderer.h"
#include "support/allocations/CountedAllocations.h"

namespace RenderTests {
namespace {

using namespace Engine;

using TestSupport::AllocationsOf;

// A model list's worth of entries: a picture and two labels each, names past any short-string
// buffer, some wrapped and fitted, some with markup.
void AskForTheList(const std::shared_ptr<const Texture2D>& picture) {
    GUIStyle name;
    name.fontSize = 9;
    GUIStyle caption = name;
    caption.wordWrap = caption.bestFit = caption.richText = true;
    caption.alignment = TextAnchor::MiddleCenter;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 200; ++i)
            made.push_back("Model number " + std::to_string(i) +
                           " of the account, d\xC3\xA0 vedere");
        return made;
    }();
    GUI::PushClip({0, 0, 64, 64});
    for (int i = 0; i < 200; ++i) {
        const float top = static_cast<float>(i % 8) * 8;
        GUI::DrawTexture({0, top, 64, 8}, picture, {0.2f, 0.2f, 0.2f, 1});
        GUI::Label({2, top, 60, 8}, names[static_cast<size_t>(i)], name);
        GUI::Label({32, top, 30, 8}, "<b>VR</b> <color=#00FF00>walk</color>", caption);
    }
    GUI::PopClip();
}

TEST_F(RenderTest, TheGuiAndTheOverlayAllocateNothingPerFrameForAnUnchangedList) {
    if (!TestSupport::CountsAllocations())
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    OverlayRenderer overlay;
    // A framebuffer of our own to draw into, as the device's output is.
    GLuint framebuffer = 0, color = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto picture = std::make_shared<const Texture2D>("Entry", 1, 1, std::vector<uint8_t>(4, 200));

    const auto frame = [&] {
        GUI::BeginFrame();
        AskForTheList(picture);
        overlay.Draw(GUI::Commands(), framebuffer, kSize, kSize);
    };
    frame();  // lays the list out, fills the atlas and the caches
    frame();
    ASSERT_EQ(GUI::Commands().size(), 600u);
    long gui = 0, drawing = 0;
    for (int i = 0; i < 3; ++i) {
        gui += AllocationsOf([&] {
            GUI::BeginFrame();
            AskForTheList(picture);
        });
        drawing += AllocationsOf([&] { overlay.Draw(GUI::Commands(), framebuffer, kSize, kSize); });
    }
    EXPECT_EQ(gui, 0) << "the GUI's commands allocate again every frame";
    EXPECT_EQ(drawing, 0) << "the overlay allocates again every frame";
    // The counting counts: a new text is laid out once.
    EXPECT_GT(AllocationsOf([&] {
                  GUI::BeginFrame();
                  GUI::Label({0, 0, 64, 64}, "A label not seen before, laid out now");
                  overlay.Draw(GUI::Commands(), framebuffer, kSize, kSize);
              }),
              0);
    glDeleteTextures(1, &color);
    glDeleteFramebuffers(1, &framebuffer);
}

// Asks for the list from its OnGUI, as a screen does.
class ListScript : public Behaviour {
  public:
    std::shared_ptr<const Texture2D> picture;

  protected:
    void OnGUI() override { AskForTheList(picture); }
};

// Whole frames of the device for a screen of user interface alone (the fixture's camera switched
// off): the input taking in a finger's moves, the renderer searching the scene for cameras,
// lights, meshes and texts, the GUI and the overlay.
TEST_F(RenderTest, AFrameOfAnUnchangedListUnderAMovingFingerAllocatesNothing) {
    if (!TestSupport::CountsAllocations())
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    camera->SetEnabled(false);
    SceneObject::Create("List")->AddComponent<ListScript>()->picture =
        std::make_shared<const Texture2D>("Entry", 1, 1, std::vector<uint8_t>(4, 200));
    Vector2 finger{10, 10};
    Input::InjectTouchDown(1, finger);
    const auto frame = [&] {
        finger.y += 1;
        Input::InjectTouchMove(1, finger);
        engine.Frame();
    };
    for (int i = 0; i < 3; ++i)  // lays the list out, fills the atlas, the caches and the lists
        frame();
    ASSERT_EQ(GUI::Commands().size(), 600u);
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 0; i < 3; ++i)
                      frame();
              }),
              0);
    Input::InjectTouchUp(1, finger);
    engine.Frame();
}

}  // namespace
}  // namespace RenderTests
