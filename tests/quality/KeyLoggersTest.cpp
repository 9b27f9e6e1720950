/*
 * Drives two keyboard loggers with injected keys and text and checks what reaches the log and the
 * label. Each injection is made before the engine frame that delivers it, and the log capture
 * starts after a first frame, so start-up output is not counted. The capture then gathers across
 * frames until it is cleared, which is why some counts cover more than one frame.
 */
#include "quality/KeyLoggers.h"

#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Text.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Engine::Input;
using Engine::KeyCode;

TEST(KeyPressedCheckerTest, LogsTypingWhileAKeyIsHeldAndEveryKeyboardEvent) {
    TestSupport::DrivenEngine engine;
    Engine::SceneObject::Create("Checker")->AddComponent<Corvane::Core::KeyPressedChecker>();
    engine.Frame();
    TestSupport::LogCapture log;
    engine.Frame();
    EXPECT_EQ(log.Count("inputString"), 0u) << "logged with no key held";

    Input::InjectKey(KeyCode::Q, true);
    Input::InjectText("q");
    engine.Frame();
    EXPECT_TRUE(log.Contains("inputString: q")) << log.All();
    EXPECT_EQ(log.Count("e.keyCode: Q"), 1u) << log.All();
    // Text arrives as an event of its own that carries no key, so one press with one typed
    // character gives two events: Q and None.
    EXPECT_EQ(log.Count("e.keyCode: None"), 1u) << "the typed character's event";
    log.Clear();
    engine.Frame();  // still held: the line again, with nothing typed
    EXPECT_EQ(log.Count("inputString: "), 1u) << log.All();
    EXPECT_EQ(log.Count("e.keyCode"), 0u);
    Input::InjectKey(KeyCode::Q, false);
    engine.Frame();
    // Counted since the clear above: the held frame added no key event, so this single entry is
    // the release.
    EXPECT_EQ(log.Count("e.keyCode: Q"), 1u) << "the key-up event";
}

TEST(DebugTestsTest, ShowsTheNameOfAKeyGoingDownAndLogsWhatWasTyped) {
    TestSupport::DrivenEngine engine;
    auto* object = Engine::SceneObject::Create("Debug");
    auto* label = object->AddComponent<Engine::Text>();
    object->AddComponent<DebugTests>()->text = label;
    engine.Frame();
    TestSupport::LogCapture log;
    Input::InjectKey(KeyCode::Return, true);
    Input::InjectText("é");
    engine.Frame();
    EXPECT_EQ(label->GetText(), "Return");
    EXPECT_TRUE(log.Contains("Return")) << log.All();
    EXPECT_TRUE(log.Contains("é")) << log.All();
    // A key going up, and a character without a key, change nothing.
    Input::InjectKey(KeyCode::Return, false);
    Input::InjectText("x");
    engine.Frame();
    EXPECT_EQ(label->GetText(), "Return");
    EXPECT_FALSE(log.Contains("x")) << "typing logged in a frame without a key going down";
}

}  // namespace
