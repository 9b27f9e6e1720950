#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "RenderFixture.h"
#include "platform/render/CameraProjection.h"

namespace RenderTests {
namespace {

using namespace Engine;

// The rectangle of the frame's lit pixels, in pixels from the bottom-left corner.
std::optional<Rect> LitArea(const FrameImage& frame) {
    int left = frame.width, right = -1, bottom = frame.height, top = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Color pixel = frame.Pixel(x, y);
            if (pixel.r + pixel.g + pixel.b < 0.3f)
                continue;
            const int up = frame.height - 1 - y;  // frame rows run from the top down
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, up);
            top = std::max(top, up);
        }
    }
    if (right < 0)
        return std::nullopt;
    return Rect{static_cast<float>(left), static_cast<float>(bottom),
                static_cast<float>(right - left + 1), static_cast<float>(top - bottom + 1)};
}

// Where a thing of the world shows on the screen is where the device draws it: for a camera
// seeing straight, turned, in perspective and orthographic.
TEST_F(RenderTest, AWorldBoxShowsOnTheScreenWhereItsRendererIsDrawn) {
    struct Case {
        const char* name;
        float halfSize;
        Vector3 position;
        float cameraYaw = 0;
        bool orthographic = false;
    };
    const Case cases[] = {
        {"centred", kFill / 2, {0, 0, 0}},
        {"off to the right and down", 0.1f, {0.25f, -0.15f, 0}},
        {"farther away", 0.3f, {-0.4f, 0.3f, 2}},
        {"seen by a camera turned to the left", 0.15f, {0, 0, 0}, -12},
        {"orthographic", 0.2f, {0.3f, 0.3f, 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->GetTransform().SetRotation(Quaternion::Euler(0, c.cameraYaw, 0));
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(1);
        SceneObject* quad =
            Place(Quad(c.halfSize), MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1}), c.position);
        const std::optional<Rect> lit = LitArea(Render());
        const std::optional<Rect> projected =
            ScreenBoundsThrough(*camera, quad->GetComponent<MeshRenderer>()->WorldBounds());
        ASSERT_TRUE(lit);
        ASSERT_TRUE(projected);
        // Pixels are lit whose centres the quad covers: within a pixel of its edges.
        EXPECT_NEAR(projected->x, lit->x, 1);
        EXPECT_NEAR(projected->y, lit->y, 1);
        EXPECT_NEAR(projected->x + projected->width, lit->x + lit->width, 1);
        EXPECT_NEAR(projected->y + projected->height, lit->y + lit->height, 1);
        quad->SetActive(false);  // destroyed at the end of the next frame, after it is drawn
        Destroy(quad);
    }
}

TEST_F(RenderTest, AWorldBoxBehindTheCameraShowsNowhere) {
    SceneObject* quad =
        Place(Quad(0.5f), MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1}), {0, 0, -3});
    EXPECT_FALSE(LitArea(Render()));
    EXPECT_FALSE(ScreenBoundsThrough(*camera, quad->GetComponent<MeshRenderer>()->WorldBounds()));
}

}  // namespace
}  // namespace RenderTests
