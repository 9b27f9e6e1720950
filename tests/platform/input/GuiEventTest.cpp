/*
 * Checks how a frame's input is dealt out to OnGUI. A recorder component writes down the event of
 * each pass, and the test injects keys, a mouse button and text, runs a frame and compares the
 * list. Keyboard passes come first, in the order injected, and one repaint pass ends the frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "support/DrivenEngine.h"

namespace {

using Engine::GUI;
using Engine::GUIEvent;
using Engine::KeyCode;

// Notes the event of every OnGUI pass and draws a label in each.
class PassRecorder final : public Engine::Behaviour {
  public:
    std::vector<std::string> passes;

  protected:
    void OnGUI() override {
        const GUIEvent& event = GUI::CurrentEvent();
        // Anything that is neither a repaint nor a key press is noted as "up", so an unexpected
        // mouse pass would show up as an extra entry.
        const char* kind = event.type == GUIEvent::Type::Repaint   ? "repaint"
                           : event.type == GUIEvent::Type::KeyDown ? "down"
                                                                   : "up";
        passes.push_back(std::string(kind) + ":" + Engine::ToString(event.keyCode) + ":" +
                         event.character);
        GUI::Label({0, 0, 10, 10}, "drawn");
    }
};

TEST(GuiEventTest, EachKeyboardEventHasItsOwnPassBeforeTheDrawingPass) {
    TestSupport::DrivenEngine engine;
    auto* recorder = Engine::SceneObject::Create("Recorder")->AddComponent<PassRecorder>();
    engine.Frame();
    // Drops the passes of the first frame, which ran before any input.
    recorder->passes.clear();

    Engine::Input::InjectKeyPress(KeyCode::A);
    Engine::Input::InjectMouseButton(0, true);  // the mouse is no keyboard event
    Engine::Input::InjectText("añ");
    engine.Frame();
    // Typed text arrives as key presses without a key code, one per character: the two bytes of ñ
    // make one pass.
    const std::vector<std::string> expected = {"down:A:", "up:A:", "down:None:a", "down:None:ñ",
                                               "repaint:None:"};
    EXPECT_EQ(recorder->passes, expected);
    // Only the drawing pass draws.
    EXPECT_EQ(GUI::Commands().size(), 1u);

    recorder->passes.clear();
    engine.Frame();
    EXPECT_EQ(recorder->passes, std::vector<std::string>{"repaint:None:"});
}

}  // namespace
