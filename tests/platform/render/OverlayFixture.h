#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "RenderFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"

// The overlay drawn over the render fixture's empty black scene, and the ink it leaves.
namespace RenderTests {

using namespace Engine;

// Issues this frame's GUI commands from its OnGUI, as a game's script would.
class GuiScript : public Behaviour {
  public:
    std::function<void()> draw;

  protected:
    void OnGUI() override {
        if (draw)
            draw();
    }
};

// The pixels brighter than the black background, and the box around them.
struct Ink {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // right and bottom inclusive
    Color brightest = Color::Black();
    int Height() const { return count ? bottom - top + 1 : 0; }
};

// `counts` picks the pixels that are ink (all but the background by default).
inline Ink InkOf(
    const FrameImage& image,
    const std::function<bool(Color)>& counts = [](Color c) { return Brightness(c) >= 0.1f; }) {
    Ink ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Color c = image.Pixel(x, y);
            if (!counts(c))
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
            if (Brightness(c) > Brightness(ink.brightest))
                ink.brightest = c;
        }
    }
    return ink;
}

inline ::testing::AssertionResult Inside(const Ink& ink, Rect r) {
    if (ink.left >= r.x && ink.top >= r.y && ink.right < r.x + r.width &&
        ink.bottom < r.y + r.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink spans x " << ink.left << ".." << ink.right
                                         << ", y " << ink.top << ".." << ink.bottom;
}

// The render fixture's empty black scene, with a script drawing the overlay.
class OverlayTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped())
            return;
        gui = SceneObject::Create("GUI")->AddComponent<GuiScript>();
    }

    FrameImage Draw(std::function<void()> commands) {
        gui->draw = std::move(commands);
        return Render();
    }
    FrameImage DrawLabel(Rect r, const std::string& text, GUIStyle style = {}) {
        return Draw([=] { GUI::Label(r, text, style); });
    }

    GuiScript* gui = nullptr;
};

}  // namespace RenderTests
