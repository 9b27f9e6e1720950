#include "input/VirtualJoystick.h"

#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/CrossPlatformInput.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Quillmere::VirtualJoystick;
using Engine::CrossPlatformInput;
using Engine::Input;
using Engine::Vector2;

constexpr Vector2 kCentre{100, 100};

// A 120-pixel pad centred at (100, 100) of an 800 x 600 screen, with its handle, on a canvas
// with an event system.
class VirtualJoystickTest : public testing::Test {
  protected:
    void SetUp() override {
        Engine::Screen::SetSize(800, 600);
        Input::SetMouseAsTouch(false);
        Engine::SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        canvas = Engine::SceneObject::Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
    }

    VirtualJoystick* AddPad(
        VirtualJoystick::AxisOption axes = VirtualJoystick::AxisOption::Both,
        VirtualJoystick::ControlStyle style = VirtualJoystick::ControlStyle::Absolute) {
        // Set up inactive, as a template is, so the joystick has its settings when enabled.
        pad = Engine::SceneObject::Create("Pad", canvas);
        pad->SetActive(false);
        auto& rect = Engine::RectTransform::Of(*pad);
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 0});
        rect.SetAnchoredPosition(kCentre);
        rect.SetSizeDelta({120, 120});
        pad->AddComponent<Engine::Image>();
        auto* handle = Engine::SceneObject::Create("Handle", pad);
        handle->AddComponent<Engine::Image>()->SetRaycastTarget(false);
        Engine::RectTransform::Of(*handle).SetSizeDelta({40, 40});
        auto* joystick = pad->AddComponent<VirtualJoystick>();
        joystick->axesToUse = axes;
        joystick->controlStyle = style;
        pad->SetActive(true);
        engine.Frame();
        return joystick;
    }

    Vector2 Axes() const {
        return {CrossPlatformInput::GetAxis("Horizontal"), CrossPlatformInput::GetAxis("Vertical")};
    }
    Vector2 HandlePosition() const {
        return Engine::RectTransform::Of(*pad->Child(0)).AnchoredPosition();
    }

    TestSupport::DrivenEngine engine;
    Engine::SceneObject* canvas = nullptr;
    Engine::SceneObject* pad = nullptr;
};

TEST_F(VirtualJoystickTest, AnyDragGivesAUnitDirectionHoweverShort) {
    AddPad();
    const struct {
        Vector2 to;
        Vector2 axes;
    } drags[] = {
        {{101, 100}, {1, 0}},  // a pixel to the right: full deflection
        {{100, 160}, {0, 1}},  // up
        {{40, 100}, {-1, 0}},  // left
        {{130, 130}, {0.7071f, 0.7071f}},
        {{100, 100}, {0, 0}},  // back on the centre
    };
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    for (const auto& drag : drags) {
        Input::InjectTouchMove(0, drag.to);
        engine.Frame();
        EXPECT_NEAR(Axes().x, drag.axes.x, 1e-4) << drag.to.x << "," << drag.to.y;
        EXPECT_NEAR(Axes().y, drag.axes.y, 1e-4) << drag.to.x << "," << drag.to.y;
    }
    // The handle at the centre when the drag ends there.
    EXPECT_EQ(HandlePosition(), (Vector2{0, 0}));
}

TEST_F(VirtualJoystickTest, TheHandleFollowsTheDirectionScaledByTheSensitivity) {
    AddPad();
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    Input::InjectTouchMove(0, {150, 100});
    engine.Frame();
    EXPECT_NEAR(HandlePosition().x, 1 * 0.1f * 120 / 3, 1e-4);
    EXPECT_NEAR(HandlePosition().y, 0, 1e-4);
    // Lifting the finger puts the handle back and the axes to zero.
    Input::InjectTouchUp(0, {150, 100});
    engine.Frame();
    EXPECT_EQ(HandlePosition(), (Vector2{0, 0}));
    EXPECT_EQ(Axes(), (Vector2{0, 0}));
}

TEST_F(VirtualJoystickTest, UnequalSensitivitiesTiltTheDirection) {
    auto* joystick = AddPad();
    joystick->Ysensitivity = 0.3f;
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    Input::InjectTouchMove(0, {130, 130});
    engine.Frame();
    // (0.1, 0.3) normalised.
    EXPECT_NEAR(Axes().x, 0.3162f, 1e-3);
    EXPECT_NEAR(Axes().y, 0.9487f, 1e-3);
}

TEST_F(VirtualJoystickTest, OnlyHorizontalNeitherRegistersNorWritesTheVerticalAxis) {
    AddPad(VirtualJoystick::AxisOption::OnlyHorizontal);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Vertical"));
    Input::InjectKey(Engine::KeyCode::W, true);  // the engine's own vertical axis stays in charge
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    Input::InjectTouchMove(0, {130, 160});
    engine.Frame();
    EXPECT_NEAR(CrossPlatformInput::GetAxis("Horizontal"), 0.4472f, 1e-3);
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Vertical"), 1);
}

TEST_F(VirtualJoystickTest, ThePadFollowsItsOwnFingerWhicheverFingerLiftsFirst) {
    AddPad();
    // Finger 0 elsewhere on the screen, finger 1 on the pad: the pad reads finger 1.
    Input::InjectTouchDown(0, {600, 400});
    engine.Frame();
    Input::InjectTouchDown(1, kCentre);
    engine.Frame();
    Input::InjectTouchMove(1, {100, 150});
    Input::InjectTouchMove(0, {700, 400});
    engine.Frame();
    EXPECT_NEAR(Axes().x, 0, 1e-4);
    EXPECT_NEAR(Axes().y, 1, 1e-4);
    // Finger 0 lifts; finger 1 is the only touch now, and still steers.
    Input::InjectTouchUp(0, {700, 400});
    engine.Frames(2);
    Input::InjectTouchMove(1, {40, 100});
    engine.Frame();
    EXPECT_NEAR(Axes().x, -1, 1e-4);
    EXPECT_NEAR(Axes().y, 0, 1e-4);
    // Finger 0 touches again, after finger 1 in the touches: it does not steer the pad.
    Input::InjectTouchDown(0, {600, 400});
    engine.Frame();
    Input::InjectTouchMove(0, {600, 500});
    Input::InjectTouchMove(1, {100, 40});
    engine.Frame();
    EXPECT_NEAR(Axes().x, 0, 1e-4);
    EXPECT_NEAR(Axes().y, -1, 1e-4);
    // The pad's finger lifts: the pad lets go, whatever the other finger does.
    Input::InjectTouchUp(1, {100, 40});
    engine.Frame();
    Input::InjectTouchMove(0, {700, 500});
    engine.Frame();
    EXPECT_EQ(Axes(), (Vector2{0, 0}));
}

TEST_F(VirtualJoystickTest, ASwipeHeldStillGivesNothing) {
    AddPad(VirtualJoystick::AxisOption::Both, VirtualJoystick::ControlStyle::Swipe);
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    Input::InjectTouchMove(0, {120, 100});
    engine.Frame();
    EXPECT_NEAR(Axes().x, 1, 1e-4);  // moved since the last frame
    engine.Frames(3);
    EXPECT_EQ(Axes(), (Vector2{0, 0}));
}

TEST_F(VirtualJoystickTest, ANewSwipeStartsWhereItsFingerWentDown) {
    AddPad(VirtualJoystick::AxisOption::Both, VirtualJoystick::ControlStyle::Swipe);
    Input::InjectTouchDown(0, {140, 100});
    engine.Frame();
    EXPECT_EQ(Axes(), (Vector2{0, 0})) << "the first swipe measured from the screen's corner";
    Input::InjectTouchMove(0, {150, 100});
    engine.Frame();
    Input::InjectTouchUp(0, {150, 100});
    engine.Frame();
    // Down to the left of where the last swipe ended: no jerk to the left.
    Input::InjectTouchDown(0, {60, 100});
    engine.Frame();
    EXPECT_EQ(Axes(), (Vector2{0, 0}));
    Input::InjectTouchMove(0, {60, 110});
    engine.Frame();
    EXPECT_NEAR(Axes().x, 0, 1e-4);
    EXPECT_NEAR(Axes().y, 1, 1e-4);
}

TEST_F(VirtualJoystickTest, RelativeStyleCentresWhereTheFingerWentDown) {
    AddPad(VirtualJoystick::AxisOption::Both, VirtualJoystick::ControlStyle::Relative);
    Input::InjectTouchDown(0, {140, 140});
    engine.Frame();
    Input::InjectTouchMove(0, {140, 120});
    engine.Frame();
    // Down from where it went down, though still above and right of the pad's centre.
    EXPECT_NEAR(Axes().x, 0, 1e-4);
    EXPECT_NEAR(Axes().y, -1, 1e-4);
}

TEST_F(VirtualJoystickTest, DisablingUnregistersTheAxesAndASecondPadOfTheSameNamesIsRefused) {
    auto* joystick = AddPad();
    joystick->SetEnabled(false);
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Vertical"));
    joystick->SetEnabled(true);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));

    TestSupport::LogCapture log;
    auto* second = Engine::SceneObject::Create("Second pad", canvas);
    second->AddComponent<Engine::Image>();
    second->AddComponent<VirtualJoystick>();
    EXPECT_TRUE(log.Contains("Horizontal")) << log.All();
}

// A second pad refused one of its names (here only the vertical one is taken) holds neither,
// and disabling it leaves the first pad's axes registered and driven by the first pad.
TEST_F(VirtualJoystickTest, ARefusedPadLeavesTheWorkingPadAndTheLayerAlone) {
    AddPad();
    TestSupport::LogCapture log;
    auto* second = Engine::SceneObject::Create("Turning pad", canvas);
    second->SetActive(false);
    Engine::RectTransform::Of(*second).SetSizeDelta({120, 120});
    second->AddComponent<Engine::Image>();
    auto* refused = second->AddComponent<VirtualJoystick>();
    refused->horizontalAxisName = "Turn";
    second->SetActive(true);
    engine.Frame();
    EXPECT_TRUE(log.Contains("Vertical")) << log.All();
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Turn"));

    refused->SetEnabled(false);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Vertical"));
    Input::InjectTouchDown(0, kCentre);
    engine.Frame();
    Input::InjectTouchMove(0, {100, 40});
    engine.Frame();
    EXPECT_NEAR(Axes().x, 0, 1e-4);
    EXPECT_NEAR(Axes().y, -1, 1e-4);
    // Once the first pad is off, the second one gets both its names.
    pad->GetComponent<VirtualJoystick>()->SetEnabled(false);
    refused->SetEnabled(true);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Turn"));
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Vertical"));
    refused->SetEnabled(false);
}

TEST_F(VirtualJoystickTest, HandleRangeAndDeadZoneKeepTheirSize) {
    auto* joystick = AddPad();
    joystick->SetHandleRange(-2);
    joystick->SetDeadZone(-0.25f);
    EXPECT_FLOAT_EQ(joystick->HandleRange(), 2);
    EXPECT_FLOAT_EQ(joystick->DeadZone(), 0.25f);
}

}  // namespace
