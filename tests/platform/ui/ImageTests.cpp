#include <cstdint>
#include <memory>
#include <vector>

#include "UiFixture.h"
#include "platform/graphics/Texture2D.h"

namespace UiTests {
namespace {

using namespace Engine;

TEST_F(UiTest, AnImageKeepingItsProportionsDrawsThePictureCentredAtTheLargestSizeThatFits) {
    SceneObject* canvas = AddCanvas()->Owner();
    struct Case {
        int pictureWidth, pictureHeight;
        Rect box;       // from the bottom-left
        Rect expected;  // the GUI's, from the top-left
    };
    const Case cases[] = {
        // A wide picture in a square: full width, centred vertically.
        {200, 100, {100, 100, 100, 100}, {100, 425, 100, 50}},
        // A tall picture in a wide box: full height, centred horizontally.
        {10, 40, {0, 0, 300, 100}, {137.5f, 500, 25, 100}},
        // The picture's own proportions: the whole box.
        {30, 20, {50, 50, 60, 40}, {50, 510, 60, 40}},
    };
    for (const Case& c : cases) {
        SceneObject* box = AddBox(canvas, "Box", c.box);
        auto* image = box->GetComponent<Image>();
        image->SetSprite(std::make_shared<const Texture2D>(
            "Picture", c.pictureWidth, c.pictureHeight,
            std::vector<uint8_t>(static_cast<size_t>(c.pictureWidth * c.pictureHeight * 4), 255)));
        image->SetPreserveAspect(true);
        engine.Frame();
        ASSERT_EQ(GUI::Commands().size(), 1u);
        EXPECT_EQ(GUI::Commands()[0].position, c.expected);
        // Stretched over the box otherwise.
        image->SetPreserveAspect(false);
        engine.Frame();
        EXPECT_EQ(GUI::Commands()[0].position,
                  (Rect{c.box.x, 600 - c.box.y - c.box.height, c.box.width, c.box.height}));
        Destroy(box);
        engine.Frame();
    }
}

}  // namespace
}  // namespace UiTests
