/*
 * Checks how on-screen joysticks turn a finger's press, drag and lift into a direction and a
 * handle position. Both fixtures build a small scene with an event system, a canvas and a
 * joystick, drive it with Down, Move and Up at screen points, and read the result back from the
 * joystick and its rectangles. Before any snapping, a direction is the finger's offset from the
 * background's centre in half sizes of the background. The variable joystick's tests also follow
 * where the background goes and when it is shown.
 */
#include <cmath>
#include <ostream>

#include "UiFixture.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/VariableJoystick.h"

namespace UiTests {
namespace {

using namespace Engine;

struct Setting {
    float deadZone = 0;
    AxisOptions axes = AxisOptions::Both;
    bool snapX = false;
    bool snapY = false;
    float handleRange = 1;
};

// One row of the table: the settings and the drag to apply, then the results expected. Direction
// and handle are kept apart because snapping changes only the direction: {50, 10} snaps to (1, 0)
// while the handle stays at (50, 10).
struct Push {
    const char* name;
    Setting setting;
    Vector2 offset;  // where the finger is dragged, from the background's centre
    Vector2 direction;
    Vector2 handle;  // the handle's anchored position
};

std::ostream& operator<<(std::ostream& out, const Push& c) {
    return out << c.name;
}

::testing::AssertionResult Near(Vector2 actual, Vector2 expected) {
    // The tolerance takes up float rounding in values such as 0.6 and 0.8. A NaN fails as well,
    // since comparing it gives false.
    if (std::fabs(actual.x - expected.x) < 1e-4f && std::fabs(actual.y - expected.y) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.x << ", " << actual.y << "), expected (" << expected.x << ", "
           << expected.y << ")";
}

// A joystick whose background is its own object, the 200 x 200 box at (100, 100), centred on
// (200, 200); its handle is a 40 x 40 child anchored at the centre.
class JoystickTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        SceneObject* object = AddBox(AddCanvas()->Owner(), "Joystick", {100, 100, 200, 200});
        joystick = object->AddComponent<Joystick>();
        handle = &RectTransform::Of(*AddBox(object, "Handle", {0, 0, 40, 40}));
        // With the anchors and the pivot all at the centre, the anchored position is the handle's
        // offset from the background's centre, so it can be compared directly with the finger's
        // offset in pixels.
        handle->SetAnchorMin({0.5f, 0.5f});
        handle->SetAnchorMax({0.5f, 0.5f});
        handle->SetPivot({0.5f, 0.5f});
        handle->SetAnchoredPosition({0, 0});
        joystick->SetHandle(handle);
    }
    // Sets all five values, including those a Setting leaves at its defaults, so a row does not
    // depend on what a new joystick starts with.
    void Apply(const Setting& s) {
        joystick->SetDeadZone(s.deadZone);
        joystick->SetAxes(s.axes);
        joystick->SetSnapX(s.snapX);
        joystick->SetSnapY(s.snapY);
        joystick->SetHandleRange(s.handleRange);
    }

    static constexpr Vector2 kCentre{200, 200};
    Joystick* joystick = nullptr;
    RectTransform* handle = nullptr;
};

class JoystickPush : public JoystickTest, public ::testing::WithParamInterface<Push> {};

TEST_P(JoystickPush, GivesTheDirectionOfTheFinger) {
    const Push& c = GetParam();
    Apply(c.setting);
    Down(1, kCentre);
    Move(1, kCentre + c.offset);
    EXPECT_TRUE(Near(joystick->Direction(), c.direction));
    EXPECT_FLOAT_EQ(joystick->Horizontal(), c.direction.x);
    EXPECT_FLOAT_EQ(joystick->Vertical(), c.direction.y);
    EXPECT_TRUE(Near(handle->AnchoredPosition(), c.handle));
    EXPECT_TRUE(Near(handle->ScreenPosition(), kCentre + c.handle));
}

constexpr Setting kPlain{};
// The dead zone is a length in half sizes, so 0.3 is 30 pixels here. {20, 20} has length 0.28 and
// gives zero; {30, 30} has length 0.42 and passes unchanged, not rescaled from the zone's edge.
// Designated initializers must keep the field order of Setting.
constexpr Setting kDeadZone{.deadZone = 0.3f};
constexpr Setting kNegativeDeadZone{.deadZone = -0.3f};
constexpr Setting kHorizontal{.axes = AxisOptions::Horizontal};
// The unused axis is dropped before the length is limited: {150, -150} becomes (0, -1.5) and then
// (0, -1). Limiting first would leave only about -0.71.
constexpr Setting kVertical{.axes = AxisOptions::Vertical};
// The dropped axis does not help the finger out of the dead zone: {20, 90} counts as 0.2, which is
// below 0.3.
constexpr Setting kHorizontalDeadZone{.deadZone = 0.3f, .axes = AxisOptions::Horizontal};
// The sectors meet 22.5 degrees from an axis. {21, 50} is about 22.8 degrees from up and gives (1,
// 1); {20, 50} is about 21.8 degrees from it and gives (0, 1).
constexpr Setting kSnapBoth{.snapX = true, .snapY = true};
constexpr Setting kSnapX{.snapX = true};
// With one axis in use the angle plays no part: {-5, 90} is nearly straight up, yet x still
// becomes -1.
constexpr Setting kSnapHorizontalOnly{.axes = AxisOptions::Horizontal, .snapX = true};
// The range scales the handle's travel but not the direction: {50, -25} still reads (0.5, -0.25)
// while the handle goes to (25, -12.5).
constexpr Setting kHalfRange{.handleRange = 0.5f};
constexpr Setting kNegativeRange{.handleRange = -0.5f};

INSTANTIATE_TEST_SUITE_P(
    Settings, JoystickPush,
    ::testing::Values(
        Push{"inside the background", kPlain, {50, -25}, {0.5f, -0.25f}, {50, -25}},
        Push{"past the edge, held to length 1", kPlain, {300, 400}, {0.6f, 0.8f}, {60, 80}},
        Push{"within the dead zone", kDeadZone, {20, 20}, {0, 0}, {0, 0}},
        Push{"past the dead zone", kDeadZone, {30, 30}, {0.3f, 0.3f}, {30, 30}},
        Push{
            "a negative dead zone counts as its size", kNegativeDeadZone, {20, 20}, {0, 0}, {0, 0}},
        Push{"horizontal only", kHorizontal, {50, 80}, {0.5f, 0}, {50, 0}},
        Push{"vertical only, held to length 1", kVertical, {150, -150}, {0, -1}, {0, -100}},
        Push{"dead zone on the one axis", kHorizontalDeadZone, {20, 90}, {0, 0}, {0, 0}},
        Push{"snapped, near the horizontal", kSnapBoth, {50, 10}, {1, 0}, {50, 10}},
        Push{"snapped, on the diagonal", kSnapBoth, {-40, 50}, {-1, 1}, {-40, 50}},
        Push{"snapped, near straight down", kSnapBoth, {-10, -60}, {0, -1}, {-10, -60}},
        Push{"snapped, just past 22.5 degrees from up", kSnapBoth, {21, 50}, {1, 1}, {21, 50}},
        Push{"snapped, just short of 22.5 degrees from up", kSnapBoth, {20, 50}, {0, 1}, {20, 50}},
        Push{"only x snapped", kSnapX, {30, 40}, {1, 0.4f}, {30, 40}},
        Push{"snapped with one axis: its sign", kSnapHorizontalOnly, {-5, 90}, {-1, 0}, {-5, 0}},
        Push{"half the handle range", kHalfRange, {50, -25}, {0.5f, -0.25f}, {25, -12.5f}},
        Push{"a negative range counts as its size",
             kNegativeRange,
             {50, -25},
             {0.5f, -0.25f},
             {25, -12.5f}}));

TEST_F(JoystickTest, LiftingTheFingerSetsItBackToZero) {
    Down(1, {250, 150});
    EXPECT_TRUE(Near(joystick->Direction(), {0.5f, -0.5f}));  // the press itself counts
    Up(1, {250, 150});
    EXPECT_EQ(joystick->Direction(), (Vector2{0, 0}));
    EXPECT_EQ(handle->AnchoredPosition(), (Vector2{0, 0}));
}

TEST_F(JoystickTest, AFingerThatWentDownElsewhereDoesNotMoveIt) {
    // This press lands outside the box, which spans 100 to 300 on both axes. Dragging the finger
    // over the background afterwards must not hand it to the joystick.
    Down(1, {500, 500});
    Move(1, {250, 250});
    EXPECT_EQ(joystick->Direction(), (Vector2{0, 0}));
}

TEST_F(JoystickTest, AnOblongBackgroundScalesEachAxisByItsOwnHalfSize) {
    Place(joystick->Background(), {100, 100, 200, 100});  // centred on (200, 150)
    Down(1, {250, 175});
    EXPECT_TRUE(Near(joystick->Direction(), {0.5f, 0.5f}));
    EXPECT_TRUE(Near(handle->AnchoredPosition(), {50, 25}));
}

TEST_F(JoystickTest, TheRangeAndDeadZoneAreKeptAsSizes) {
    joystick->SetHandleRange(-2);
    joystick->SetDeadZone(-0.1f);
    EXPECT_EQ(joystick->HandleRange(), 2);
    EXPECT_EQ(joystick->DeadZone(), 0.1f);
}

// A variable joystick over the box at (0, 0), 400 x 300 (a transparent image takes the
// presses), its 100 x 100 background laid out with its centre on (100, 100).
class VariableJoystickTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        SceneObject* area = AddBox(AddCanvas()->Owner(), "Area", {0, 0, 400, 300}, {0, 0, 0, 0});
        joystick = area->AddComponent<VariableJoystick>();
        background = &RectTransform::Of(*AddBox(area, "Background", {50, 50, 100, 100}));
        handle = &RectTransform::Of(*AddBox(background->Owner(), "Handle", {0, 0, 20, 20}));
        handle->SetAnchorMin({0.5f, 0.5f});
        handle->SetAnchorMax({0.5f, 0.5f});
        handle->SetPivot({0.5f, 0.5f});
        handle->SetAnchoredPosition({0, 0});
        joystick->SetBackground(background);
        joystick->SetHandle(handle);
    }
    // Worked out from the rectangle, because the background's pivot is its bottom-left corner and
    // ScreenPosition would give that point instead.
    Vector2 BackgroundCentre() const {
        const Rect r = background->ScreenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    bool BackgroundShown() const { return background->Owner()->ActiveSelf(); }

    VariableJoystick* joystick = nullptr;
    RectTransform* background = nullptr;
    RectTransform* handle = nullptr;
};

TEST_F(VariableJoystickTest, AFixedJoystickStaysWhereItIs) {
    Down(1, {130, 100});
    Move(1, {300, 100});
    EXPECT_EQ(BackgroundCentre(), (Vector2{100, 100}));
    EXPECT_TRUE(Near(joystick->Direction(), {1, 0}));
    EXPECT_TRUE(BackgroundShown());
    Up(1, {300, 100});
    EXPECT_TRUE(BackgroundShown());
}

TEST_F(VariableJoystickTest, AFloatingJoystickComesToTheFingerAndStaysThere) {
    joystick->SetMode(JoystickType::Floating);
    EXPECT_FALSE(BackgroundShown());
    Down(1, {300, 200});
    EXPECT_TRUE(BackgroundShown());
    EXPECT_EQ(BackgroundCentre(), (Vector2{300, 200}));
    // Its Transform follows its pivot, the bottom-left corner.
    EXPECT_EQ(background->GetTransform().Position(), (Vector3{250, 150, 0}));
    EXPECT_EQ(joystick->Direction(), (Vector2{0, 0}));
    Move(1, {340, 200});
    EXPECT_TRUE(Near(joystick->Direction(), {0.8f, 0}));
    // The finger is now outside the 400-wide area, but the drag goes on. The handle stops one half
    // size out, at 300 + 50.
    Move(1, {500, 200});
    EXPECT_TRUE(Near(joystick->Direction(), {1, 0}));
    EXPECT_EQ(BackgroundCentre(), (Vector2{300, 200}));
    EXPECT_TRUE(Near(handle->ScreenPosition(), {350, 200}));
    Up(1, {500, 200});
    EXPECT_FALSE(BackgroundShown());
    EXPECT_EQ(joystick->Direction(), (Vector2{0, 0}));

    // Back to fixed: shown again at its own place.
    joystick->SetMode(JoystickType::Fixed);
    EXPECT_TRUE(BackgroundShown());
    EXPECT_EQ(BackgroundCentre(), (Vector2{100, 100}));
}

TEST_F(VariableJoystickTest, ADynamicJoystickFollowsTheFingerPastTheThreshold) {
    joystick->SetMode(JoystickType::Dynamic);
    Down(1, {300, 200});
    Move(1, {340, 200});  // within the threshold of one half size
    EXPECT_EQ(BackgroundCentre(), (Vector2{300, 200}));
    EXPECT_TRUE(Near(joystick->Direction(), {0.8f, 0}));
    // The offset is 150 / 50 = 3 half sizes, 2 more than the threshold, so the background moves 2
    // * 50 = 100 pixels and the finger ends up on its edge.
    Move(1, {450, 200});  // two half sizes past it
    EXPECT_EQ(BackgroundCentre(), (Vector2{400, 200}));
    EXPECT_TRUE(Near(joystick->Direction(), {1, 0}));
    Move(1, {410, 200});  // back towards the centre: it stays
    EXPECT_EQ(BackgroundCentre(), (Vector2{400, 200}));
    EXPECT_TRUE(Near(joystick->Direction(), {0.2f, 0}));
    Up(1, {410, 200});
    EXPECT_FALSE(BackgroundShown());
}

TEST_F(VariableJoystickTest, ASmallerThresholdDragsTheBackgroundSooner) {
    joystick->SetMode(JoystickType::Dynamic);
    joystick->SetMoveThreshold(-0.5f);
    EXPECT_EQ(joystick->MoveThreshold(), 0.5f);
    Down(1, {300, 200});
    // That is 0.3 over the threshold, which moves the centre down 0.3 * 50 = 15 pixels to 185. The
    // direction is measured from the moved centre: (160 - 185) / 50 = -0.5, not -0.8.
    Move(1, {300, 160});  // 0.8 half sizes down
    EXPECT_TRUE(Near(BackgroundCentre(), {300, 185}));
    EXPECT_TRUE(Near(joystick->Direction(), {0, -0.5f}));
}

}  // namespace
}  // namespace UiTests
