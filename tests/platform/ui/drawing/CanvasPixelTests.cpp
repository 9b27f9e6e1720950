#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CanvasDrawing.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Image.h"

namespace {

using namespace Engine;
using UiTests::Near;
using UiTests::Place;

class CanvasPixels : public UiTests::CanvasDrawing {
  protected:
    // A box with its bottom-left corner at (x, y) from the screen's bottom-left corner.
    Image* AddImage(Rect box, Color color) {
        RectTransform& rect = RectTransform::Of(*SceneObject::Create("Image", canvas));
        Place(rect, box);
        auto* image = rect.Owner()->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
};

TEST_F(CanvasPixels, ImagesAppearWhereTheirRectanglesAreFromTheBottomLeft) {
    // A plain red rectangle over the bottom-left quarter, and a picture (green at the top, blue
    // at the bottom: rows run from the bottom up) over the top-right one.
    AddImage({0, 0, 32, 32}, {1, 0, 0, 1});
    auto picture = std::make_shared<Texture2D>(
        "Picture", 1, 2, std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255});
    picture->SetFilter(FilterMode::Point);  // two rows, not a blend of them
    AddImage({32, 32, 32, 32}, Color::White())->SetSprite(picture);
    const FrameImage frame = Draw();
    // FrameImage rows run from the top down.
    EXPECT_TRUE(Near(frame.Pixel(8, 56), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(frame.Pixel(56, 4), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(frame.Pixel(56, 12), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(frame.Pixel(56, 28), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(frame.Pixel(8, 8), Color::Black()));
    EXPECT_TRUE(Near(frame.Pixel(56, 56), Color::Black()));
}

}  // namespace
