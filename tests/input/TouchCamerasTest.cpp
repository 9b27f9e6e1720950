/*
 * Feeds injected touches and gyroscope readings to three camera components and checks the
 * resulting rotation, position and orthographic size. Dragging and pinching work by comparing
 * finger positions between frames, so each test presses, runs a frame to record the start, then
 * moves and runs another. Fingers must be lifted, with frames run, before a new gesture begins, or
 * the next touch would count as a continuation. The gyroscope tests set the device's support
 * before adding the component, because it is checked on being added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "input/GyroCamera.h"
#include "input/TouchCamera.h"
#include "input/TouchRotateCamera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Camera.h"
#include "platform/input/Input.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Engine::Input;
using Engine::Quaternion;
using Engine::Vector2;

// Compares by angle because a quaternion and its negation describe the same rotation, so comparing
// components could fail for equal orientations.
void ExpectSameRotation(Quaternion actual, Quaternion expected) {
    EXPECT_LT(Quaternion::Angle(actual, expected), 0.01f)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

class TouchCamerasTest : public testing::Test {
  protected:
    void SetUp() override {
        // Drag angles and pan distances depend on the screen's size, so the numbers in the tests
        // hold for 800 x 600.
        Engine::Screen::SetSize(800, 600);
        Input::SetMouseAsTouch(false);
    }
    TestSupport::DrivenEngine engine;
};

TEST_F(TouchCamerasTest, ADragTurnsFromWhereItBegan) {
    auto* camera = Engine::SceneObject::Create("Camera");
    // A starting rotation other than identity shows that the component replaces it: its own angles
    // begin at zero and are applied on the first frame.
    camera->GetTransform().SetRotation(Quaternion::Euler(10, 20, 0));
    camera->AddComponent<TouchRotateCamera>();
    engine.Frame();
    ExpectSameRotation(camera->GetTransform().Rotation(), Quaternion::Identity());

    // Half the width to the right: 90 degrees of yaw.
    Input::InjectTouchDown(0, {100, 300});
    engine.Frame();
    // 400 of 800 pixels is half the width, and a full width stands for 180 degrees, hence 90.
    Input::InjectTouchMove(0, {500, 300});
    engine.Frame();
    ExpectSameRotation(camera->GetTransform().Rotation(), Quaternion::Euler(0, 90, 0));
    Input::InjectTouchUp(0, {500, 300});
    // Frames after the lift let the first drag end, so the next press sets a new starting point.
    engine.Frames(2);

    // A second drag adds to the first; a quarter of the height up tilts 22.5 degrees down.
    Input::InjectTouchDown(0, {400, 300});
    engine.Frame();
    // 200 of 800 pixels add 45 degrees to the 90 already there, giving 135. Vertically, a full
    // height stands for 90 degrees, so 150 of 600 pixels give 22.5.
    Input::InjectTouchMove(0, {600, 450});
    engine.Frame();
    ExpectSameRotation(camera->GetTransform().Rotation(), Quaternion::Euler(-22.5f, 135, 0));
    // A finger held still changes nothing.
    engine.Frames(3);
    ExpectSameRotation(camera->GetTransform().Rotation(), Quaternion::Euler(-22.5f, 135, 0));
}

TEST_F(TouchCamerasTest, FingersSpreadingToTwiceTheirDistanceHalveTheView) {
    auto* object = Engine::SceneObject::Create("Camera");
    auto* camera = object->AddComponent<Engine::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(8);
    object->AddComponent<TouchCamera>();
    // Symmetric about the screen's middle, so the zoom centre is the middle and nothing moves.
    Input::InjectTouchDown(0, {350, 300});
    Input::InjectTouchDown(1, {450, 300});
    engine.Frame();
    // The spread grows from 100 to 200 pixels and the size is scaled by old over new: 8 x 100 /
    // 200 = 4.
    Input::InjectTouchMove(0, {300, 300});
    Input::InjectTouchMove(1, {500, 300});
    engine.Frame();
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 4);
    EXPECT_NEAR(Engine::Vector3::Distance(object->GetTransform().Position(), {}), 0, 1e-4);
    ExpectSameRotation(object->GetTransform().Rotation(), Quaternion::Identity());
}

TEST_F(TouchCamerasTest, TwoFingersTwistingRollTheView) {
    auto* object = Engine::SceneObject::Create("Camera");
    object->AddComponent<Engine::Camera>()->SetOrthographic(true);
    object->AddComponent<TouchCamera>();
    Input::InjectTouchDown(0, {300, 300});
    Input::InjectTouchDown(1, {500, 300});
    engine.Frame();
    // The fingers turn a quarter turn anticlockwise about the middle.
    Input::InjectTouchMove(0, {400, 200});
    Input::InjectTouchMove(1, {400, 400});
    engine.Frame();
    const float roll = Quaternion::Angle(object->GetTransform().Rotation(), Quaternion::Identity());
    EXPECT_NEAR(roll, 90, 0.01);
}

// Two fingers on one point have no spread or direction to compare with: such a frame neither
// zooms nor rolls, and the gesture goes on from where the fingers are next.
TEST_F(TouchCamerasTest, FingersOnOnePointKeepTheViewWhole) {
    // In the first gesture the spread goes 0, 100, 200: the step from 0 is skipped and the next
    // one halves 8 to 4. In the second it goes 100, 0, 100: both steps touch a zero spread, so the
    // size stays at 8.
    const struct {
        const char* name;
        std::vector<std::pair<Vector2, Vector2>> fingers;  // the first is where they go down
        float size;                                        // at the end
    } gestures[] = {
        {"going down together, then apart",
         {{{400, 300}, {400, 300}}, {{350, 300}, {450, 300}}, {{300, 300}, {500, 300}}},
         4},
        {"meeting, then parting",
         {{{350, 300}, {450, 300}}, {{400, 300}, {400, 300}}, {{350, 300}, {450, 300}}},
         8},
    };
    for (const auto& gesture : gestures) {
        auto* object = Engine::SceneObject::Create(gesture.name);
        auto* camera = object->AddComponent<Engine::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(8);
        object->AddComponent<TouchCamera>();
        Input::InjectTouchDown(0, gesture.fingers.front().first);
        Input::InjectTouchDown(1, gesture.fingers.front().second);
        engine.Frame();
        for (size_t step = 1; step < gesture.fingers.size(); ++step) {
            Input::InjectTouchMove(0, gesture.fingers[step].first);
            Input::InjectTouchMove(1, gesture.fingers[step].second);
            engine.Frame();
            // Scaling by a spread of zero would give a size of zero, infinity or NaN. Checking
            // after each step catches that where it happens, before a later step can mask it.
            EXPECT_TRUE(std::isfinite(camera->OrthographicSize()) && camera->OrthographicSize() > 0)
                << gesture.name << ", step " << step << ": " << camera->OrthographicSize();
            ExpectSameRotation(object->GetTransform().Rotation(), Quaternion::Identity());
        }
        EXPECT_FLOAT_EQ(camera->OrthographicSize(), gesture.size) << gesture.name;
        // Lifting both fingers keeps the next gesture from continuing this one.
        Input::InjectTouchUp(0, gesture.fingers.back().first);
        Input::InjectTouchUp(1, gesture.fingers.back().second);
        engine.Frames(2);
        // The objects stay in the scene, so the component is switched off to leave the next
        // gesture to its own camera.
        object->GetComponent<TouchCamera>()->SetEnabled(false);
    }
}

TEST_F(TouchCamerasTest, OneFingerDragsTheSceneAlong) {
    auto* object = Engine::SceneObject::Create("Camera");
    auto* camera = object->AddComponent<Engine::Camera>();
    camera->SetOrthographic(true);
    // An orthographic size is half the visible height, so 3 means 6 units over 600 pixels, or 0.01
    // unit per pixel. A drag of 60 pixels therefore moves the camera by 0.6.
    camera->SetOrthographicSize(3);
    object->AddComponent<TouchCamera>();
    Input::InjectTouchDown(0, {400, 300});
    engine.Frame();
    Input::InjectTouchMove(0, {460, 300});
    engine.Frame();
    // 60 pixels to the right moves the camera left by 60 × size ÷ height × 2.
    EXPECT_NEAR(object->GetTransform().Position().x, -60 * 3 / 600.0f * 2, 1e-5);
}

TEST_F(TouchCamerasTest, ATouchCameraWithoutACameraSaysSo) {
    // Must exist before the component is added, since the message is logged during that call.
    TestSupport::LogCapture log;
    Engine::SceneObject::Create("Not a camera")->AddComponent<TouchCamera>();
    EXPECT_TRUE(log.Contains("TouchCamera script must be attached to Camera object")) << log.All();
    // A drag is still played through, because the component stays on its object and has to cope
    // with touches while it has no camera.
    Input::InjectTouchDown(0, {1, 1});
    engine.Frame();
    Input::InjectTouchMove(0, {50, 1});
    engine.Frame();  // nothing to move, and no crash
}

TEST_F(TouchCamerasTest, TheGyroscopeTurnsTheCameraWithTheSensorsZTurnedBack) {
    Engine::SystemInfo::SetSupportsGyroscope(true);
    auto* object = Engine::SceneObject::Create("Camera");
    object->AddComponent<GyroCamera>();
    EXPECT_TRUE(Input::GyroEnabled());
    // Turning about all three axes makes every component of the quaternion non-zero, so a missing
    // sign change in z or w would show.
    const Quaternion attitude = Quaternion::Euler(10, 30, 40);
    Input::InjectGyroAttitude(attitude);
    engine.Frame();
    const Quaternion turned = object->GetTransform().LocalRotation();
    // Compared component by component, unlike the other rotations here, because the signs
    // themselves are what is being checked: x and y are kept, z and w are negated.
    EXPECT_NEAR(turned.x, attitude.x, 1e-6);
    EXPECT_NEAR(turned.y, attitude.y, 1e-6);
    EXPECT_NEAR(turned.z, -attitude.z, 1e-6);
    EXPECT_NEAR(turned.w, -attitude.w, 1e-6);
}

TEST_F(TouchCamerasTest, NoGyroscopeIsAWarning) {
    // Set explicitly so that the result does not depend on what an earlier test left behind.
    Engine::SystemInfo::SetSupportsGyroscope(false);
    TestSupport::LogCapture log;
    Engine::SceneObject::Create("Camera")->AddComponent<GyroCamera>();
    EXPECT_TRUE(log.Contains("Current device hasn't gyroscope!")) << log.All();
}

}  // namespace
