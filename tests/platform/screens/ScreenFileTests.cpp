/*
 * Writes one well-formed scene file, loads it through the scene manager and compares the objects
 * that come out with the text that went in. The file sets object state, rects, a plain transform
 * and the probe's value fields, with values that differ from the probe's defaults where they are
 * checked. Objects are looked up by their path from the root, so each lookup also proves the
 * parent and child links. References and event bindings play no part here.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "platform/engine/SceneManager.h"
#include "platform/screens/ScreenFile.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace ScreenTests {
namespace {

using namespace Engine;

TEST_F(ScreenTest, ASceneFileBuildsItsObjectsRectsAndPlainFields) {
    Write("scenes/Menu.json", R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Engine.Canvas", "sortingOrder": 3}],
         "children": [
            {"name": "Panel", "active": false, "tag": "Panel",
             "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -10],
                      "pivot": [0, 1], "anchoredPosition": [5, 6]},
             "components": [{"type": "Engine.Image", "color": "#FF000080", "enabled": false}]},
            {"name": "Probe", "components": [{"type": "Tests.Probe", "flag": true, "count": -7,
              "ratio": 0.25, "precise": 1e-9, "label": "hello", "size": [1, 2],
              "offset": [1, 2, 3], "turn": [0, 0, 0, 1], "tint": [0.5, 0.25, 1, 1],
              "names": ["b/two.glb", "a/one.glb", ""]}]}]},
        {"name": "World", "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]}}]})");
    // The result holds root objects only: "Canvas" and "World", not the canvas's children.
    const auto roots = LoadScene("Menu");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Menu");

    SceneObject* canvas = FindObject("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetComponent<Canvas>()->SortingOrder(), 3);
    EXPECT_TRUE(canvas->ActiveInHierarchy());

    // The panel is inactive, and the lookup by path has to find it all the same.
    SceneObject* panel = FindObject("Canvas/Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->Tag(), "Panel");
    const RectTransform* rect = panel->GetComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->AnchorMin(), Vector2(0, 0));
    EXPECT_EQ(rect->AnchorMax(), Vector2(1, 1));
    EXPECT_EQ(rect->SizeDelta(), Vector2(-20, -10));
    EXPECT_EQ(rect->Pivot(), Vector2(0, 1));
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(5, 6));
    const Image* image = panel->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    // Disabled on the component itself, apart from its object being inactive.
    EXPECT_FALSE(image->Enabled());
    EXPECT_FLOAT_EQ(image->GetColor().r, 1);
    EXPECT_FLOAT_EQ(image->GetColor().g, 0);
    // The last two hex digits are the alpha: 80 is 128, so about 0.502.
    EXPECT_NEAR(image->GetColor().a, 128 / 255.0f, 1e-6);

    const Probe* probe = FindObject("Canvas/Probe")->GetComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->flag);
    EXPECT_EQ(probe->count, -7);
    EXPECT_FLOAT_EQ(probe->ratio, 0.25f);
    EXPECT_DOUBLE_EQ(probe->precise, 1e-9);
    EXPECT_EQ(probe->label, "hello");
    EXPECT_EQ(probe->size, Vector2(1, 2));
    EXPECT_EQ(probe->offset, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(probe->tint.g, 0.25f);
    // The list keeps the file's order, unsorted, and the empty string stays an entry.
    EXPECT_EQ(probe->names, (std::vector<std::string>{"b/two.glb", "a/one.glb", ""}));

    const Transform& world = FindObject("World")->GetTransform();
    EXPECT_EQ(world.LocalPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(world.LocalScale(), Vector3(2, 2, 2));
    // Checked last, so a failed load shows up first as missing roots.
    EXPECT_FALSE(lines.Contains("could not be loaded")) << lines.All();
}

}  // namespace
}  // namespace ScreenTests
