/*
 * Checks how a rect transform turns anchors, pivot, position and size into a rectangle on the
 * screen, and how the object's Transform keeps up with it. A table of layouts inside one parent
 * box covers the placement itself. The tests after it cover what the parent rectangle is under a
 * canvas, under nothing or under a plain object, how a change reaches the objects below, and which
 * edges belong to a rectangle. Setters are expected to take effect at once, whereas a new screen
 * size is looked at only after a frame.
 */
#include <ostream>

#include "UiFixture.h"

namespace UiTests {
namespace {

using namespace Engine;

// The five vectors after the name are the inputs, given to the setters unchanged. The last two
// fields are the results, in screen pixels with y going up; screenPosition is where the pivot
// lands, not the corner.
struct Layout {
    const char* name;
    Vector2 anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
    Rect screenRect;  // from the bottom-left corner
    Vector2 screenPosition;
};

// GoogleTest uses this to print the parameter, so a failing layout shows its name instead of a
// dump of its bytes.
std::ostream& operator<<(std::ostream& out, const Layout& c) {
    return out << c.name;
}

::testing::AssertionResult SameRect(const Rect& actual, const Rect& expected) {
    // The comparison is exact, without a tolerance. That suits these layouts because their
    // fractions are 0, 0.5 and 1, which floats hold without rounding; a layout with thirds could
    // fail here.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.x << ", " << actual.y << ", " << actual.width << " x "
           << actual.height << "), expected (" << expected.x << ", " << expected.y << ", "
           << expected.width << " x " << expected.height << ")";
}

// Laid out inside a parent box at (100, 50), 400 x 200, on the 800 x 600 screen.
class RectLayout : public UiTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(RectLayout, PlacesTheRectangleInItsParent) {
    const Layout& c = GetParam();
    SceneObject* parent = AddBox(AddCanvas()->Owner(), "Parent", {100, 50, 400, 200});
    RectTransform& rect = RectTransform::Of(*SceneObject::Create("Child", parent));
    rect.SetAnchorMin(c.anchorMin);
    rect.SetAnchorMax(c.anchorMax);
    rect.SetAnchoredPosition(c.anchoredPosition);
    // The delta is added to the span between the anchors. Over the whole 400 x 200 parent, {-20,
    // -40} gives 380 x 160; with both anchors on one point the span is zero and the delta is the
    // full size.
    rect.SetSizeDelta(c.sizeDelta);
    // Changing the pivot does not adjust the anchored position to hold the rectangle still. With
    // pivot (0, 1) and the anchor at (300, 150), the 100 x 60 rectangle hangs to the right of and
    // below that point, so its corner is at (300, 90).
    rect.SetPivot(c.pivot);

    EXPECT_TRUE(SameRect(rect.ScreenRect(), c.screenRect));
    EXPECT_EQ(rect.ScreenPosition(), c.screenPosition);
    EXPECT_EQ(rect.Size(), (Vector2{c.screenRect.width, c.screenRect.height}));
    // The Transform follows the pivot at once, without waiting for a frame.
    EXPECT_EQ(rect.GetTransform().Position(), (Vector3{c.screenPosition.x, c.screenPosition.y, 0}));
}

// The pivot point lies at the pivot's fraction of the anchor span, moved by the anchored position,
// and the rectangle is laid around it. For the strip across the top, the anchors span 400 x 0 at y
// = 250 and the delta makes the size 400 x 30. Pivot (0.5, 1) falls on (300, 250), so the corner
// is at (300 - 200, 250 - 30) = (100, 220).
INSTANTIATE_TEST_SUITE_P(AnchorsAndPivots, RectLayout,
                         ::testing::Values(Layout{"centred point anchors",
                                                  {0.5f, 0.5f},
                                                  {0.5f, 0.5f},
                                                  {0, 0},
                                                  {100, 60},
                                                  {0.5f, 0.5f},
                                                  {250, 120, 100, 60},
                                                  {300, 150}},
                                           Layout{"bottom-left anchors and pivot",
                                                  {0, 0},
                                                  {0, 0},
                                                  {10, 20},
                                                  {30, 40},
                                                  {0, 0},
                                                  {110, 70, 30, 40},
                                                  {110, 70}},
                                           Layout{"top-right anchors and pivot",
                                                  {1, 1},
                                                  {1, 1},
                                                  {-10, -20},
                                                  {30, 40},
                                                  {1, 1},
                                                  {460, 190, 30, 40},
                                                  {490, 230}},
                                           Layout{"pivot off the anchor point",
                                                  {0.5f, 0.5f},
                                                  {0.5f, 0.5f},
                                                  {0, 0},
                                                  {100, 60},
                                                  {0, 1},
                                                  {300, 90, 100, 60},
                                                  {300, 150}},
                                           Layout{"stretched over the parent",
                                                  {0, 0},
                                                  {1, 1},
                                                  {0, 0},
                                                  {0, 0},
                                                  {0.5f, 0.5f},
                                                  {100, 50, 400, 200},
                                                  {300, 150}},
                                           Layout{"stretched with a margin",
                                                  {0, 0},
                                                  {1, 1},
                                                  {0, 0},
                                                  {-20, -40},
                                                  {0.5f, 0.5f},
                                                  {110, 70, 380, 160},
                                                  {300, 150}},
                                           Layout{"stretched, moved by its position",
                                                  {0, 0},
                                                  {1, 1},
                                                  {5, -5},
                                                  {0, 0},
                                                  {0.5f, 0.5f},
                                                  {105, 45, 400, 200},
                                                  {305, 145}},
                                           Layout{"stretched across, fixed height at the top",
                                                  {0, 1},
                                                  {1, 1},
                                                  {0, 0},
                                                  {0, 30},
                                                  {0.5f, 1},
                                                  {100, 220, 400, 30},
                                                  {300, 250}},
                                           Layout{"stretched over the left half, pivot at the left",
                                                  {0, 0},
                                                  {0.5f, 1},
                                                  {0, 0},
                                                  {0, 0},
                                                  {0, 0.5f},
                                                  {100, 50, 200, 200},
                                                  {100, 150}}));

TEST_F(UiTest, ACanvasCoversTheScreenAndItsTopChildrenLayOutInIt) {
    Canvas* canvas = AddCanvas();
    RectTransform& canvasRect = RectTransform::Of(*canvas->Owner());
    EXPECT_TRUE(SameRect(canvasRect.ScreenRect(), {0, 0, 800, 600}));
    // The canvas's Transform sits at the middle of the 800 x 600 screen, not at its corner.
    EXPECT_EQ(canvas->GetTransform().Position(), (Vector3{400, 300, 0}));

    RectTransform& corner = RectTransform::Of(*SceneObject::Create("Corner", canvas->Owner()));
    // Anchors and pivot all name the bottom-right corner, so the box grows left and up from (800,
    // 0). GUIRect measures y downwards to the top edge: 600 - 0 - 50 = 550.
    corner.SetAnchorMin({1, 0});
    corner.SetAnchorMax({1, 0});
    corner.SetPivot({1, 0});
    corner.SetSizeDelta({50, 50});
    EXPECT_TRUE(SameRect(corner.ScreenRect(), {750, 0, 50, 50}));
    // Drawing starts from the top-left corner.
    EXPECT_TRUE(SameRect(corner.GUIRect(), {750, 550, 50, 50}));
}

TEST_F(UiTest, AnObjectWithoutARectTransformAboveItLaysOutInTheScreen) {
    // There is no parent and no canvas, so the anchors refer to the screen: from 0 to 1 across
    // they span 800 pixels, and the delta adds only the height of 40.
    RectTransform& rect = RectTransform::Of(*SceneObject::Create("Free"));
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 0});
    rect.SetSizeDelta({0, 40});
    rect.SetPivot({0.5f, 0});
    EXPECT_EQ(rect.ParentRect(), nullptr);
    EXPECT_TRUE(SameRect(rect.ScreenRect(), {0, 0, 800, 40}));
}

TEST_F(UiTest, ChangingAParentMovesTheTransformsOfTheObjectsBelowIt) {
    SceneObject* parent = AddBox(AddCanvas()->Owner(), "Parent", {100, 100, 200, 200});
    SceneObject* child = AddBox(parent, "Child", {10, 10, 20, 20});
    // An object without a rect transform between them keeps its place relative to its parent.
    SceneObject* plain = SceneObject::Create("Plain", child);
    plain->GetTransform().SetLocalPosition({1, 2, 0});
    SceneObject* grandchild = AddBox(plain, "Grandchild", {0, 0, 5, 5});

    // Only the topmost rectangle is changed and no frame is run, so the setter itself has to bring
    // the Transforms below up to date. The child lands at (300 + 10, 200 + 10), and the plain
    // object keeps its local offset (1, 2) from there.
    RectTransform::Of(*parent).SetAnchoredPosition({300, 200});
    EXPECT_EQ(child->GetTransform().Position(), (Vector3{310, 210, 0}));
    EXPECT_EQ(plain->GetTransform().Position(), (Vector3{311, 212, 0}));
    // Under an object without a rect transform, the screen is the parent rectangle.
    EXPECT_EQ(grandchild->GetTransform().Position(), (Vector3{0, 0, 0}));
}

TEST_F(UiTest, TransformsFollowTheScreenSizeFromTheNextFrame) {
    Canvas* canvas = AddCanvas();
    RectTransform& topRight = RectTransform::Of(*SceneObject::Create("TopRight", canvas->Owner()));
    // With both anchors on one point and no anchored position, the Transform sits on that corner
    // of the canvas whatever the pivot or the size.
    topRight.SetAnchorMin({1, 1});
    topRight.SetAnchorMax({1, 1});
    engine.Frame();
    EXPECT_EQ(topRight.GetTransform().Position(), (Vector3{800, 600, 0}));

    // The objects are not touched after this. The frame alone has to move the corner to the new
    // size and the canvas to its middle, (1024 / 2, 768 / 2).
    Screen::SetSize(1024, 768);
    engine.Frame();
    EXPECT_EQ(topRight.GetTransform().Position(), (Vector3{1024, 768, 0}));
    EXPECT_EQ(canvas->GetTransform().Position(), (Vector3{512, 384, 0}));
}

struct Point {
    Vector2 at;
    bool inside;
};

// The box covers x from 10 up to but not including 40, and y from 20 up to but not including 60.
// With this rule, two boxes that share an edge never both hold a point on it: x = 40 would belong
// to the box on the right.
TEST_F(UiTest, ARectangleHoldsItsLeftAndBottomEdgesButNotItsRightAndTopOnes) {
    RectTransform& rect = RectTransform::Of(*AddBox(nullptr, "Box", {10, 20, 30, 40}));
    for (const Point& p :
         {Point{{10, 20}, true}, Point{{39.9f, 59.9f}, true}, Point{{40, 30}, false},
          Point{{20, 60}, false}, Point{{9.9f, 30}, false}, Point{{20, 19.9f}, false}}) {
        EXPECT_EQ(rect.Contains(p.at), p.inside) << p.at.x << ", " << p.at.y;
    }
}

}  // namespace
}  // namespace UiTests
