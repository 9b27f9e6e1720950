#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "InputFixture.h"
#include "platform/input/Input.h"

namespace InputTests {
namespace {

using Engine::Input;
using Engine::KeyCode;
using Engine::Vector2;

// One frame of a gesture: what is fed in before it.
using Step = std::function<void()>;

struct GestureCase {
    std::string_view name;
    bool mouseAsTouch;
    std::vector<Step> steps;
    bool clicks;  // "Fire1" is pressed in the frame of the last step, and in no other
};

void PrintTo(const GestureCase& gesture, std::ostream* out) {
    *out << gesture.name;
}

Step MouseDownAt(Vector2 at) {
    return [at] {
        Input::InjectMousePosition(at);
        Input::InjectMouseButton(0, true);
    };
}
Step MouseTo(Vector2 at) {
    return [at] { Input::InjectMousePosition(at); };
}
Step MouseUpAt(Vector2 at) {
    return [at] {
        Input::InjectMousePosition(at);
        Input::InjectMouseButton(0, false);
    };
}
Step FingerDownAt(Vector2 at) {
    return [at] { Input::InjectTouchDown(0, at); };
}
Step FingerTo(Vector2 at) {
    return [at] { Input::InjectTouchMove(0, at); };
}
Step FingerUpAt(Vector2 at) {
    return [at] { Input::InjectTouchUp(0, at); };
}
Step Still() {
    return [] {};
}

constexpr Vector2 kAt{300, 200};
// Exactly the drag threshold away (6-8-10), and a little more.
constexpr Vector2 kAtThreshold{306, 208};
constexpr Vector2 kBeyond{306, 209};

class PrimaryClickTest : public DesktopInputParamTest<GestureCase> {};

// The headset's trigger is "Fire1": a click of the mouse or a tap on a touch screen presses it
// once it ends; a drag, with which the user looks around, presses nothing.
TEST_P(PrimaryClickTest, FireOneIsAClickOrATapAndNeverADrag) {
    Input::SetMouseAsTouch(GetParam().mouseAsTouch);
    const std::vector<Step>& steps = GetParam().steps;
    for (size_t frame = 0; frame < steps.size(); ++frame) {
        steps[frame]();
        engine.Frame();
        const bool last = frame + 1 == steps.size();
        const bool expected = last && GetParam().clicks;
        EXPECT_EQ(Input::GetButtonDown("Fire1"), expected) << "frame " << frame;
        EXPECT_EQ(Input::GetButton("Fire1"), expected) << "frame " << frame;
        EXPECT_EQ(Input::GetButtonUp("Fire1"), expected) << "frame " << frame;
    }
    engine.Frame();
    EXPECT_FALSE(Input::GetButton("Fire1")) << "after";
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, PrimaryClickTest,
    testing::Values(
        GestureCase{"MouseClick", false, {MouseDownAt(kAt), Still(), MouseUpAt(kAt)}, true},
        GestureCase{"MouseClickInOneFrame",
                    false,
                    {[] {
                        MouseDownAt(kAt)();
                        MouseUpAt(kAt)();
                    }},
                    true},
        GestureCase{"MouseClickThatWobblesUpToTheThreshold",
                    false,
                    {MouseDownAt(kAt), MouseTo(kAtThreshold), MouseUpAt(kAt)},
                    true},
        GestureCase{"MouseDrag",
                    false,
                    {MouseDownAt(kAt), MouseTo({340, 200}), MouseUpAt({380, 200})},
                    false},
        GestureCase{"MouseDragThatComesBack",
                    false,
                    {MouseDownAt(kAt), MouseTo(kBeyond), MouseUpAt(kAt)},
                    false},
        // The mouse stands in for a finger too; its click is still one click.
        GestureCase{"MouseClickAsTouch", true, {MouseDownAt(kAt), MouseUpAt(kAt)}, true},
        GestureCase{"MouseDragAsTouch",
                    true,
                    {MouseDownAt(kAt), MouseTo({340, 200}), MouseUpAt({340, 200})},
                    false},
        GestureCase{"Tap", false, {FingerDownAt(kAt), Still(), FingerUpAt(kAtThreshold)}, true},
        // Lifted in the frame it went down, the finger is reported lifted the frame after.
        GestureCase{"QuickTap",
                    false,
                    {[] {
                         FingerDownAt(kAt)();
                         FingerUpAt(kAt)();
                     },
                     Still()},
                    true},
        GestureCase{"TouchDrag",
                    false,
                    {FingerDownAt(kAt), FingerTo({300, 260}), FingerUpAt({300, 260})},
                    false},
        GestureCase{"TouchDragLiftedWhereItBegan",
                    false,
                    {FingerDownAt(kAt), FingerTo(kBeyond), FingerUpAt(kAt)},
                    false}),
    [](const testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

TEST_F(DesktopInputTest, LeftControlStillPressesFireOneAtOnceAndHoldsIt) {
    Input::InjectKey(KeyCode::LeftControl, true);
    engine.Frame();
    EXPECT_TRUE(Input::GetButtonDown("Fire1"));
    engine.Frame();
    EXPECT_FALSE(Input::GetButtonDown("Fire1"));
    EXPECT_TRUE(Input::GetButton("Fire1"));
    // A tap while it is held is no second press.
    Input::InjectTouchDown(0, kAt);
    engine.Frame();
    Input::InjectTouchUp(0, kAt);
    engine.Frame();
    EXPECT_FALSE(Input::GetButtonDown("Fire1"));
    EXPECT_FALSE(Input::GetButtonUp("Fire1"));
    Input::InjectKey(KeyCode::LeftControl, false);
    engine.Frame();
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));
}

}  // namespace
}  // namespace InputTests
