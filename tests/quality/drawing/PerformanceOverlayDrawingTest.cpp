#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "platform/engine/GUI.h"
#include "quality/PerformanceOverlay.h"

namespace {

using namespace Engine;
using Corvane::Core::PerformanceOverlay;

// The overlay's lines of text, joined by line breaks.
std::string OverlayText() {
    std::string text;
    for (const GUI::Command& command : GUI::Commands()) {
        if (command.kind == GUI::Command::Kind::Label)
            text += command.text + "\n";
    }
    return text;
}

// The figures of frames that a real headless OpenGL context draws, as the overlay shows them
// over those same frames.
class PerformanceOverlayDrawing : public RenderTests::RenderTest {};

TEST_F(PerformanceOverlayDrawing, ShowsTheDrawCallsAndRenderersOfTheFrameItIsDrawnOver) {
    auto* overlay = PerformanceOverlay::Create(device.get(), true);
    // Quads added step by step, each of a material of its own so that none shares a draw: in
    // view in front of the camera, or behind it where culling leaves them out.
    const struct {
        int addedInView;
        int addedBehind;
        int visible;
        int culled;
    } steps[] = {{1, 0, 1, 0}, {2, 2, 3, 2}, {3, 0, 6, 2}};
    int placed = 0;
    for (const auto& step : steps) {
        for (int i = 0; i < step.addedInView + step.addedBehind; ++i, ++placed) {
            const float x = -0.4f + 0.1f * static_cast<float>(placed);
            const float z = i < step.addedInView ? 0.0f : -5.0f;
            const float shade = 0.1f * static_cast<float>(placed + 1);
            Place(Quad(0.04f), MaterialOf("Standard", {shade, 1 - shade, 0.5f, 1}), {x, 0, z});
        }
        Render();
        SCOPED_TRACE(step.visible);
        const RenderStats drawn = device->LastFrameStats();
        ASSERT_EQ(drawn.visibleRenderers, step.visible);
        ASSERT_EQ(drawn.culledRenderers, step.culled);
        const std::string text = OverlayText();
        EXPECT_NE(text.find("Draw calls " + std::to_string(step.visible) + ","), std::string::npos)
            << text;
        EXPECT_NE(text.find("Renderers " + std::to_string(step.visible) + " visible, " +
                            std::to_string(step.culled) + " culled"),
                  std::string::npos)
            << text;
        EXPECT_EQ(overlay->Figures().render.drawCalls, drawn.drawCalls);
    }
}

}  // namespace
