/*
 * Injects touches on an on-screen joystick and checks that the bridge component carries its
 * direction into the shared virtual axes and a text label. A touch passes through the event system
 * and the canvas raycaster to the joystick, and the bridge passes the result on during a frame, so
 * each injected step is followed by at least one frame. The axes are looked up by name and shared
 * by every bridge, which makes it matter which bridge registered them. The remaining tests call
 * the bridge's control handlers and keyboard readers directly, without touches.
 */
#include "input/JoystickSetterExample.h"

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
#include "platform/ui/Text.h"
#include "platform/ui/VariableJoystick.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Engine::CrossPlatformInput;
using Engine::Input;

// The joystick package's variable joystick (a 200-pixel pad in the middle of an 800 x 600 screen)
// with the bridge that feeds its direction into the virtual axes and a label.
class JoystickSetterExampleTest : public testing::Test {
  protected:
    // The pad is centred at (400, 300) and is 200 pixels wide, so its edge lies 100 pixels from
    // the centre. The expected values in the tests follow from that radius.
    void SetUp() override {
        Engine::Screen::SetSize(800, 600);
        Input::SetMouseAsTouch(false);
        Engine::SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        auto* canvas = Engine::SceneObject::Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        auto* pad = Engine::SceneObject::Create("Joystick", canvas);
        Engine::RectTransform::Of(*pad).SetSizeDelta({200, 200});
        background = pad->AddComponent<Engine::Image>();
        joystick = pad->AddComponent<Engine::VariableJoystick>();
        auto* label = Engine::SceneObject::Create("Value", canvas);
        text = label->AddComponent<Engine::Text>();
        text->SetRaycastTarget(false);  // drawn over the pad, and not in the way of its finger

        auto* holder = Engine::SceneObject::Create("Setter");
        // Kept inactive while its fields are filled, so that the bridge comes alive with its
        // joystick, label and sprites already in place.
        holder->SetActive(false);
        setter = holder->AddComponent<JoystickSetterExample>();
        setter->variableJoystick = joystick;
        setter->valueText = text;
        setter->background = background;
        // The order matters: an axis choice is also the index of its sprite, so AxisChanged(1)
        // must find "horizontal" at position 1.
        for (const char* name : {"both", "horizontal", "vertical"})
            setter->axisSprites.push_back(std::make_shared<const Engine::Texture2D>(
                name, 1, 1, std::vector<uint8_t>{255, 255, 255, 255}));
        holder->SetActive(true);
        engine.Frame();
    }

    TestSupport::DrivenEngine engine;
    // Plain pointers to components of scene objects; the fixture does not delete them.
    Engine::Image* background = nullptr;
    Engine::VariableJoystick* joystick = nullptr;
    Engine::Text* text = nullptr;
    JoystickSetterExample* setter = nullptr;
};

TEST_F(JoystickSetterExampleTest, FeedsTheJoysticksDirectionIntoTheAxesAndTheLabel) {
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Vertical"));
    // The press gets a frame of its own at the pad's centre, so that the move which follows is a
    // drag of a finger already down.
    Input::InjectTouchDown(0, {400, 300});
    engine.Frame();
    Input::InjectTouchMove(0, {450, 300});  // half way to the pad's edge
    engine.Frame();
    // 50 pixels of the pad's 100-pixel radius give 0.50. The label shows this raw value, while the
    // axes get it scaled to length 1, so (0.5, 0) becomes (1, 0).
    EXPECT_EQ(text->GetText(), "Current Value: (0.50, 0.00)");
    // The axes carry the direction as a unit vector.
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Vertical"), 0);

    // The axes go as soon as the owner is switched off; no frame is needed in between.
    setter->Owner()->SetActive(false);
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Vertical"));
}

// A second bridge on the same names is refused: it runs without feeding anything, and switching
// it off leaves the first bridge's axes registered and fed.
TEST_F(JoystickSetterExampleTest, ARefusedBridgeNeitherFailsNorTakesTheOtherOnesAxes) {
    // Capturing starts before the second bridge is activated, because the refusal is logged during
    // activation.
    TestSupport::LogCapture log;
    auto* holder = Engine::SceneObject::Create("Second setter");
    holder->SetActive(false);
    auto* refused = holder->AddComponent<JoystickSetterExample>();
    // The refused bridge gets a joystick but no label, background or sprites, so it also has to
    // run with those unset.
    refused->variableJoystick = joystick;
    holder->SetActive(true);
    EXPECT_TRUE(log.Contains("Horizontal")) << log.All();
    Input::InjectTouchDown(0, {400, 300});
    engine.Frame();
    Input::InjectTouchMove(0, {400, 250});
    // A move of 50 pixels down from the centre gives (0, -0.5), which becomes -1 on the vertical
    // axis once scaled to length 1.
    engine.Frames(2);
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Vertical"), -1);

    holder->SetActive(false);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Vertical"));
    // The finger is still down from before, so this move continues the same drag and shows that
    // the first bridge goes on feeding the axes.
    Input::InjectTouchMove(0, {450, 300});
    engine.Frame();
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(CrossPlatformInput::GetAxis("Vertical"), 0);
}

TEST_F(JoystickSetterExampleTest, ControlsChangeTheJoysticksModeAxesAndSnapping) {
    setter->ModeChanged(2);
    EXPECT_EQ(joystick->Type(), Engine::JoystickType::Dynamic);
    setter->ModeChanged(3);  // no such mode: nothing changes
    EXPECT_EQ(joystick->Type(), Engine::JoystickType::Dynamic);
    setter->ModeChanged(0);
    EXPECT_EQ(joystick->Type(), Engine::JoystickType::Fixed);

    setter->AxisChanged(1);
    EXPECT_EQ(joystick->Axes(), Engine::AxisOptions::Horizontal);
    EXPECT_EQ(background->Sprite(), setter->axisSprites[1]);
    // A negative choice must be turned away before it is used as an index; both the axes and the
    // sprite keep the state of the last valid choice.
    setter->AxisChanged(-1);
    EXPECT_EQ(joystick->Axes(), Engine::AxisOptions::Horizontal);
    EXPECT_EQ(background->Sprite(), setter->axisSprites[1]);

    setter->SnapX(true);
    setter->SnapY(true);
    EXPECT_TRUE(joystick->SnapX());
    EXPECT_TRUE(joystick->SnapY());
}

TEST_F(JoystickSetterExampleTest, ItsAxisReadersAskTheEnginesOwnAxes) {
    // No finger is on the pad, so the values can come only from the keys: D gives +1 on the
    // horizontal axis and S gives -1 on the vertical one.
    Input::InjectKey(Engine::KeyCode::D, true);
    Input::InjectKey(Engine::KeyCode::S, true);
    engine.Frame();
    EXPECT_FLOAT_EQ(setter->Horizontal(), 1);
    EXPECT_FLOAT_EQ(setter->Vertical(), -1);
}

}  // namespace
