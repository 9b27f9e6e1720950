#include <gtest/gtest.h>

#include <string>

#include "OverlayFixture.h"
#include "platform/graphics/TextMesh.h"

namespace RenderTests {
namespace {

// A text at the origin, in the plane the camera looks at, drawn by its object's renderer.
TextMesh* AddText(const std::string& text, Vector3 position = {},
                  Quaternion rotation = Quaternion::Identity()) {
    SceneObject* object = SceneObject::Create("Label");
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    object->AddComponent<MeshRenderer>();
    auto* mesh = object->AddComponent<TextMesh>();
    mesh->SetText(text);
    mesh->SetCharacterSize(0.4f);
    mesh->SetAnchor(TextAnchor::MiddleCenter);
    mesh->SetColor({1, 0, 0, 1});
    return mesh;
}

// Where an L's ink lies in its box: the stem down one side, the foot along the bottom.
struct LShape {
    bool stemLeft = false, stemRight = false, footBottom = false, footTop = false;
};
LShape ShapeOf(const FrameImage& frame, const Ink& ink) {
    const auto inked = [&](int x, int y) { return Brightness(frame.Pixel(x, y)) >= 0.3f; };
    const int midX = (ink.left + ink.right) / 2, midY = (ink.top + ink.bottom) / 2;
    return {inked(ink.left + 1, midY), inked(ink.right - 1, midY), inked(midX, ink.bottom - 1),
            inked(midX, ink.top + 1)};
}

TEST_F(RenderTest, SceneTextIsDrawnAtItsAnchorUprightFacingItsForwardInItsColour) {
    TextMesh* text = AddText("L");
    const FrameImage front = Render();
    const Ink ink = InkOf(front);
    ASSERT_GT(ink.count, 20) << "no text drawn";
    EXPECT_NEAR((ink.left + ink.right) / 2.0f, kSize / 2.0f, 3) << "centred on its position";
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0f, kSize / 2.0f, 4);
    EXPECT_TRUE(Near(ink.brightest, {1, 0, 0, 1}, 0.05f));
    const LShape upright = ShapeOf(front, ink);
    EXPECT_TRUE(upright.stemLeft && upright.footBottom) << "an L as written";
    EXPECT_FALSE(upright.stemRight || upright.footTop);
    // The character size scales it: half the size, about half the height.
    text->SetCharacterSize(0.2f);
    EXPECT_NEAR(InkOf(Render()).Height(), ink.Height() / 2.0f, 2);

    // Turned about its up axis, it is seen from behind: mirrored.
    text->SetCharacterSize(0.4f);
    text->GetTransform().SetRotation(Quaternion::AngleAxis(180, {0, 1, 0}));
    const FrameImage behind = Render();
    const LShape mirrored = ShapeOf(behind, InkOf(behind));
    EXPECT_TRUE(mirrored.stemRight && mirrored.footBottom);

    // The upper-left anchor puts the block's top-left corner at the position.
    text->GetTransform().SetRotation(Quaternion::Identity());
    text->SetAnchor(TextAnchor::UpperLeft);
    const Ink corner = InkOf(Render());
    EXPECT_GE(corner.left, kSize / 2);
    EXPECT_GE(corner.top, kSize / 2);
}

TEST_F(RenderTest, SceneTextIsHiddenByWhatLiesInFrontAndNeedsItsRenderer) {
    TextMesh* text = AddText("<color=#00FF00>HH</color>");
    const Ink whole = InkOf(Render(), [](Color c) { return c.g > 0.3f && c.r < 0.2f; });
    ASSERT_GT(whole.count, 20) << "the markup's colour";
    // A blue quad nearer the camera over the left half of the frame.
    Place(Quad(kFill / 2), MaterialOf("Mobile/DiffuseBaseX", {0, 0, 1, 1}), {-kFill / 2, 0, -0.5f});
    const Ink hidden = InkOf(Render(), [](Color c) { return c.g > 0.3f && c.r < 0.2f; });
    EXPECT_GT(hidden.left, whole.left + 4) << "the text behind the quad is hidden";
    EXPECT_EQ(hidden.right, whole.right);

    // The settings a model scene carries as text have no renderer: never drawn.
    Destroy(text->GetComponent<MeshRenderer>());
    const Ink none = InkOf(Render(), [](Color c) { return c.g > 0.3f && c.r < 0.2f; });
    EXPECT_EQ(none.count, 0);
}

}  // namespace
}  // namespace RenderTests
