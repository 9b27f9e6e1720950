/*
 * Draws lines through the real renderer and looks at the pixels, then checks the points
 * controller's rules for missing points. A holder object carries a LineRenderer and the
 * controller, which copies the positions of its point objects into the line. The controller takes
 * up its points when it wakes, so they are assigned while the holder is inactive. Rendering or
 * stepping a frame then brings the line up to date.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "platform/graphics/LineRenderer.h"
#include "utilities/LineRendererPointsController.h"
#include "utilities/LinesRendererCustomizer.h"

namespace UtilitiesDrawingTests {
namespace {

using namespace Engine;
using RenderTests::Near;

class LineDrawingTest : public RenderTests::RenderTest {
  protected:
    // Two points of the z = 0 plane and a controller drawing a line between them.
    Corvane::Core::LineRendererPointsController* Controlled(Vector3 a, Vector3 b) {
        SceneObject* holder = SceneObject::Create("Lines");
        holder->SetActive(false);  // the points are set before the controller wakes
        holder->AddComponent<LineRenderer>();
        auto* controller = holder->AddComponent<Corvane::Core::LineRendererPointsController>();
        controller->_point1 = Point("P1", a);
        controller->_point2 = Point("P2", b);
        holder->SetActive(true);
        return controller;
    }
    static SceneObject* Point(const char* name, Vector3 position) {
        SceneObject* point = SceneObject::Create(name);
        point->GetTransform().SetPosition(position);
        return point;
    }
};

TEST_F(LineDrawingTest, ALineIsDrawnAlongItsPointsInItsColorAndWidth) {
    auto* controller = Controlled({-0.4f, 0, 0}, {0.4f, 0, 0});
    // Wide enough to be hit by a pixel test: the line reaches 0.025 to either side, so the checks
    // at 0.1 above and below fall outside it.
    controller->SetLineWidth(0.05f);
    auto* customizer =
        SceneObject::Create("Customizer")->AddComponent<Corvane::Core::LinesRendererCustomizer>();
    // The line is placed under the customizer's object before the first frame, so that the
    // customizer finds it among its children.
    controller->Owner()->GetTransform().SetParent(&customizer->Owner()->GetTransform());
    customizer->_lineWidth = 0.05f;
    customizer->_lineColor = {0, 1, 0, 1};

    const FrameImage frame = Render();
    // Along the line, at a few places; above and below it and past its ends the background.
    for (const float x : {-0.3f, 0.0f, 0.3f})
        EXPECT_TRUE(Near(At(frame, ScreenX(x), ScreenY(0)), {0, 1, 0, 1})) << x;
    EXPECT_TRUE(Near(At(frame, ScreenX(0), ScreenY(0.1f)), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(0), ScreenY(-0.1f)), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.5f), ScreenY(0)), Color::Black()));
    // The customizer applies its settings and then switches itself off. The colour stays with the
    // line, as the second frame shows.
    EXPECT_FALSE(customizer->Enabled());

    // The points move; the line follows them the next frame.
    controller->_point2->GetTransform().SetPosition({0, 0.4f, 0});
    controller->_point1->GetTransform().SetPosition({0, -0.4f, 0});
    const FrameImage moved = Render();
    EXPECT_TRUE(Near(At(moved, ScreenX(0), ScreenY(0.3f)), {0, 1, 0, 1}));
    // The old line ran through this place, so background here shows that it moved and was not
    // drawn twice.
    EXPECT_TRUE(Near(At(moved, ScreenX(0.3f), ScreenY(0)), Color::Black()));
}

TEST_F(LineDrawingTest, WithoutItsBasePointsTheControllerStaysOff) {
    SceneObject* holder = SceneObject::Create("Lines");
    auto* line = holder->AddComponent<LineRenderer>();
    // The holder is active, so the controller wakes inside this call, before a point could be
    // assigned.
    auto* controller = holder->AddComponent<Corvane::Core::LineRendererPointsController>();
    EXPECT_FALSE(controller->Enabled());
    EXPECT_TRUE(lines.Contains("Missing base points 1 & 2"));
    // Failing to start leaves the renderer's two positions as they were.
    EXPECT_EQ(line->PositionCount(), 2);
}

TEST_F(LineDrawingTest, TheHighestOptionalPointSetsThePositionCount) {
    SceneObject* holder = SceneObject::Create("Lines");
    holder->SetActive(false);
    auto* line = holder->AddComponent<LineRenderer>();
    auto* controller = holder->AddComponent<Corvane::Core::LineRendererPointsController>();
    controller->_point1 = Point("P1", {1, 0, 0});
    controller->_point2 = Point("P2", {2, 0, 0});
    controller->_point5 = Point("P5", {5, 0, 0});
    // The count is raised first so that index 3 exists when it is written.
    line->SetPositionCount(5);
    line->SetPosition(3, {9, 9, 9});  // where the missing fourth point leaves it
    holder->SetActive(true);
    // Point 5 is the highest one set, so five positions are needed although only three points
    // exist.
    EXPECT_EQ(line->PositionCount(), 5);
    engine.Frame();
    EXPECT_EQ(line->GetPosition(0), (Vector3{1, 0, 0}));
    EXPECT_EQ(line->GetPosition(1), (Vector3{2, 0, 0}));
    // The missing fourth point is skipped, so its position keeps the earlier value and is not
    // reset to zero.
    EXPECT_EQ(line->GetPosition(3), (Vector3{9, 9, 9}));
    EXPECT_EQ(line->GetPosition(4), (Vector3{5, 0, 0}));
    // The controller's own width, as SetLineWidth was not called here.
    EXPECT_FLOAT_EQ(line->WidthMultiplier(), 0.001f);
}

}  // namespace
}  // namespace UtilitiesDrawingTests
