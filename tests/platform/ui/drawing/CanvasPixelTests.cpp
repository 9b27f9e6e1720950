#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Texture2D.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"

namespace {

using namespace Engine;

constexpr int kSize = 64;

bool Near(Color actual, Color expected) {
    constexpr float kTolerance = 3.0f / 255;
    return std::fabs(actual.r - expected.r) < kTolerance &&
           std::fabs(actual.g - expected.g) < kTolerance &&
           std::fabs(actual.b - expected.b) < kTolerance;
}

// A real headless OpenGL context drawing a black frame, with the graphics device taking part in
// the frame before any canvas exists, as in the player.
class CanvasPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        try {
            device = OpenHeadlessDevice(kSize, kSize);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "No headless OpenGL context can be made here: " << error.what();
        }
        engine.Runtime().AddSubsystem(device.get());
        SceneObject* eye = SceneObject::Create("Camera");
        eye->SetTag("MainCamera");
        eye->AddComponent<Camera>()->SetBackgroundColor(Color::Black());
    }
    void TearDown() override {
        if (device)
            engine.Runtime().RemoveSubsystem(device.get());
    }
    // A box with its bottom-left corner at (x, y) from the screen's bottom-left corner.
    static Image* AddImage(SceneObject* canvas, Rect box, Color color) {
        RectTransform& rect = RectTransform::Of(*SceneObject::Create("Image", canvas));
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({box.x, box.y});
        rect.SetSizeDelta({box.width, box.height});
        auto* image = rect.Owner()->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }

    TestSupport::DrivenEngine engine;
    std::unique_ptr<GraphicsDevice> device;
};

TEST_F(CanvasPixels, ImagesAppearWhereTheirRectanglesAreFromTheBottomLeft) {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    // A plain red rectangle over the bottom-left quarter, and a picture (green at the top, blue
    // at the bottom: rows run from the bottom up) over the top-right one.
    AddImage(canvas, {0, 0, 32, 32}, {1, 0, 0, 1});
    auto picture = std::make_shared<Texture2D>(
        "Picture", 1, 2, std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255});
    picture->SetFilter(FilterMode::Point);  // two rows, not a blend of them
    AddImage(canvas, {32, 32, 32, 32}, Color::White())->SetSprite(picture);
    engine.Frame();

    std::optional<FrameImage> frame = device->CaptureFrame();
    ASSERT_TRUE(frame);
    // FrameImage rows run from the top down.
    EXPECT_TRUE(Near(frame->Pixel(8, 56), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(frame->Pixel(56, 4), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(frame->Pixel(56, 12), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(frame->Pixel(56, 28), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(frame->Pixel(8, 8), Color::Black()));
    EXPECT_TRUE(Near(frame->Pixel(56, 56), Color::Black()));
}

}  // namespace
