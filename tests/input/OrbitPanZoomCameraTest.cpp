/*
 * Moves a camera around a target with injected mouse input and checks its rotation, its distance
 * and the target's position after each gesture. The fixture places the camera, assigns the target
 * and then calls Init, which takes the orbit's starting state from the pose it finds; a test that
 * repositions the camera has to call Init again. Orbiting and panning must keep the distance of 5,
 * while zooming and touching a collider change it. Since the camera eases towards its goal, the
 * tests run several frames and compare within tolerances.
 */
#include "input/OrbitPanZoomCamera.h"

#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::Core::OrbitPanZoomCamera;
using Engine::Input;
using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;

TEST(OrbitPanZoomCameraClampTest, WrapsOnceThenClamps) {
    // One full turn at most is added or removed before clamping: -400 becomes -40 and 370 becomes
    // 10. -720 becomes -360, still below the range, and so ends at -80; reducing it fully would
    // have given 0.
    const struct {
        float angle, expected;
    } cases[] = {{-400, -40}, {370, 10}, {100, 80}, {-100, -80}, {45, 45}, {-720, -80}};
    for (const auto& clamp : cases)
        EXPECT_FLOAT_EQ(OrbitPanZoomCamera::ClampAngle(clamp.angle, -80, 80), clamp.expected)
            << clamp.angle;
}

// A camera 5 units in front of its target at the origin, looking at it along +z, on an
// 800 x 600 screen; frames of 0.1 s.
class OrbitPanZoomCameraTest : public testing::Test {
  protected:
    void SetUp() override {
        Engine::Screen::SetSize(800, 600);
        Input::SetMouseAsTouch(false);
        camera = SceneObject::Create("Camera");
        camera->GetTransform().SetPosition({0, 0, -5});
        target = SceneObject::Create("Target");
        auto* orbit = camera->AddComponent<OrbitPanZoomCamera>();
        orbit->target = &target->GetTransform();
        orbit->Init();
        // Puts the pointer at the screen's centre before the first frame, so that every drag
        // starts from a known point.
        Input::InjectMousePosition({400, 300});
        engine.Frame();
    }

    // Measured between the two live positions, so it stays meaningful when a pan moves the target
    // too.
    float Distance() const {
        return Vector3::Distance(camera->GetTransform().Position(),
                                 target->GetTransform().Position());
    }
    // The primary (or another) button held while the mouse moves across the screen.
    void DragMouse(int button, float dx, int frames) {
        // The button goes down in the same frame as the first step, and its release gets a frame
        // of its own. A call with dx 20 and 10 frames travels 200 pixels.
        Input::InjectMouseButton(button, true);
        // Starts from the current pointer position, so a second drag carries on where the first
        // ended instead of jumping back.
        Engine::Vector3 at = Input::MousePosition();
        for (int i = 0; i < frames; ++i) {
            at.x += dx;
            Input::InjectMousePosition({at.x, at.y});
            engine.Frame();
        }
        Input::InjectMouseButton(button, false);
        engine.Frame();
    }

    TestSupport::DrivenEngine engine;
    SceneObject* camera = nullptr;
    SceneObject* target = nullptr;
};

TEST_F(OrbitPanZoomCameraTest, ADragWithThePrimaryButtonOrbitsAroundTheTarget) {
    DragMouse(0, 20, 10);
    // The camera starts unrotated, so its angle from identity is the whole turn made by the drag.
    EXPECT_GT(Quaternion::Angle(camera->GetTransform().Rotation(), Quaternion::Identity()), 10);
    EXPECT_NEAR(Distance(), 5, 1e-3);
    // Still looking at the target.
    const Vector3 toTarget =
        (target->GetTransform().Position() - camera->GetTransform().Position()).Normalized();
    // A dot product above 0.999 means that the view direction is within about 2.6 degrees of the
    // target.
    EXPECT_GT(Vector3::Dot(camera->GetTransform().Forward(), toTarget), 0.999f);
}

// A camera turned any way starts its orbit where it looks: holding the button without moving
// the mouse leaves it there instead of swinging it to its mirror image.
TEST_F(OrbitPanZoomCameraTest, TheOrbitStartsFromTheCamerasOwnYawAndPitch) {
    const struct {
        float pitch, yaw;
    } poses[] = {{0, -30}, {-20, 0}, {-20, -30}, {25, 40}, {10, -150}};
    auto* orbit = camera->GetComponent<OrbitPanZoomCamera>();
    for (const auto& pose : poses) {
        // The camera is set back 5 units from the target against its own view direction, so each
        // pose looks straight at the target. The signs and the yaw of -150 matter: an unsigned
        // angle or one limited to 90 degrees would lose them.
        const Quaternion start = Quaternion::Euler(pose.pitch, pose.yaw, 0);
        camera->GetTransform().SetRotation(start);
        camera->GetTransform().SetPosition(target->GetTransform().Position() -
                                           start * Vector3::Forward() * 5);
        orbit->Init();
        // With no mouse movement, any rotation after these frames comes from a starting yaw or
        // pitch that differs from the camera's own.
        DragMouse(0, 0, 10);
        EXPECT_LT(Quaternion::Angle(camera->GetTransform().Rotation(), start), 0.05f)
            << "pitch " << pose.pitch << ", yaw " << pose.yaw;
        EXPECT_NEAR(Distance(), 5, 1e-3);
    }
}

TEST_F(OrbitPanZoomCameraTest, ADragThatBeginsOnAButtonDoesNotOrbit) {
    // The press is recognised as being on the interface through the event system, the raycaster
    // and an image to hit, so all of them are built here. The button fills the screen, so the
    // pointer stays over it for the whole drag.
    SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    auto* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    auto* button = SceneObject::Create("Button", canvas);
    Engine::RectTransform::Of(*button).SetSizeDelta({800, 600});  // the whole screen
    button->AddComponent<Engine::Image>();
    button->AddComponent<Engine::Button>();
    DragMouse(0, 20, 10);
    EXPECT_LT(Quaternion::Angle(camera->GetTransform().Rotation(), Quaternion::Identity()), 1e-3);
}

TEST_F(OrbitPanZoomCameraTest, TheSecondaryButtonPansOnlyWhenAskedTo) {
    // The same drag is made twice, and the flag is the one thing changed in between. The first
    // must leave the target exactly at the origin.
    DragMouse(1, 20, 5);
    EXPECT_EQ(target->GetTransform().Position(), Vector3::Zero());
    camera->GetComponent<OrbitPanZoomCamera>()->useMouseButton1 = true;
    DragMouse(1, 20, 5);
    // The mouse moved right: the target moves left, and the camera with it.
    EXPECT_LT(target->GetTransform().Position().x, -1);
    EXPECT_NEAR(Distance(), 5, 1e-3);
}

TEST_F(OrbitPanZoomCameraTest, ZoomingOutStopsAtTheFarLimitAndGetsThereSmoothly) {
    Input::InjectMouseScroll({0, -50});
    float last = Distance();
    std::vector<float> distances;
    for (int i = 0; i < 40; ++i) {
        engine.Frame();
        const float now = Distance();
        // The distance may not shrink from frame to frame beyond rounding, so easing that
        // overshoots and swings back would fail.
        EXPECT_GE(now, last - 1e-4f);
        EXPECT_LE(now, 20 + 1e-3f);
        distances.push_back(now);
        last = now;
    }
    // The way from 5 to the limit is 15 units; the first frame has to cover less than 10 of them.
    EXPECT_LT(distances.front(), 15) << "jumped instead of easing out";
    EXPECT_NEAR(distances.back(), 20, 1e-3);
}

TEST_F(OrbitPanZoomCameraTest, WhileTouchingAColliderItBacksAwayAHundredthAFrame) {
    // The camera carries a collider and a kinematic body; a wall stands where it is.
    camera->AddComponent<Engine::SphereCollider>()->SetRadius(0.2f);
    // The body is kinematic so that physics does not push the camera out of the wall itself. The
    // wall is 1 unit thick and centred on the camera, so a few hundredths of movement leave the
    // two overlapping throughout.
    camera->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
    auto* wall = SceneObject::Create("Wall");
    wall->GetTransform().SetPosition({0, 0, -5});
    wall->AddComponent<Engine::BoxCollider>()->SetSize({10, 10, 1});
    engine.Frame();
    std::vector<float> distances;
    for (int i = 0; i < 5; ++i) {
        // Zooming in would shorten the distance, so steady growth shows that backing away takes
        // precedence during contact.
        Input::InjectMouseScroll({0, 1});  // zooming in all the while
        engine.Frame();
        distances.push_back(Distance());
    }
    // The first distance serves as the base alone, which leaves four steps of 0.01 to check.
    for (size_t i = 1; i < distances.size(); ++i)
        EXPECT_NEAR(distances[i] - distances[i - 1], 0.01f, 1e-4f);
}

}  // namespace
