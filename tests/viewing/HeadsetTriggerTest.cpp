/*
 * Feeds injected touches and mouse moves to the walking player and checks which gestures switch
 * walking on or off. The fixture opens a building and finds the player on its camera container.
 * The tests then alternate injected input with frames, because a state is checked only after a
 * frame has run on the input.
 */
#include <gtest/gtest.h>

#include "ModelSceneFixture.h"
#include "input/PlayerController.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"

namespace {

using Corvane::Quillmere::PlayerController;
using Engine::Input;

// The walker of a building opened in the headset, standing on the floor.
class HeadsetTriggerTest : public testing::Test {
  protected:
    void SetUp() override {
        Input::SetMouseAsTouch(false);
        run.Open(TestSupport::Building(), true);
        walker = run.Root("CameraContainer")->GetComponent<PlayerController>();
        ASSERT_NE(walker, nullptr);
        run.Frames(30);
    }

    TestSupport::ModelSceneRun run;
    PlayerController* walker = nullptr;
};

TEST_F(HeadsetTriggerTest, ATapOnTheScreenStartsAndStopsWalking) {
    // The first pass starts from standing, the second from the walking the first one left, so one
    // gesture is checked both ways.
    for (const bool walking : {true, false}) {
        Input::InjectTouchDown(0, {640, 360});
        run.Frames(1);
        EXPECT_EQ(walker->IsWalking(), !walking) << "a finger going down is no tap yet";
        Input::InjectTouchUp(0, {643, 362});
        run.Frames(1);
        EXPECT_EQ(walker->IsWalking(), walking);
    }
}

TEST_F(HeadsetTriggerTest, LookingAroundByDraggingTheMouseDoesNotWalk) {
    Input::InjectMousePosition({640, 360});
    run.Frames(1);
    Input::InjectMouseButton(0, true);
    run.Frames(1);
    // Ten steps of 20 pixels take the pointer from 640 to 840, matching the injected drag.
    for (float x = 660; x <= 840; x += 20) {
        Input::InjectMousePosition({x, 360});
        Input::InjectMouseDrag({20, 0});
        run.Frames(1);
    }
    Input::InjectMouseButton(0, false);
    run.Frames(1);
    EXPECT_FALSE(walker->IsWalking());
    // A click where the mouse now is walks.
    Input::InjectMouseButton(0, true);
    run.Frames(1);
    Input::InjectMouseButton(0, false);
    run.Frames(1);
    EXPECT_TRUE(walker->IsWalking());
}

}  // namespace
