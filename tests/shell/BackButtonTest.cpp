/*
 * Checks how a press of the Escape key is handled as the back button, once by a manager that holds
 * a list of registered actions and once by a component that quits the app. Tests inject key events
 * through Input and then run an engine frame, because the press is acted on during a frame and not
 * at the moment of injection. Actions append words to the fixture's `ran` list, so its order and
 * length show which actions ran and on which press.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "shell/ActionsBackButtonManager.h"
#include "shell/QuitApplicationBackButtonManager.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::ActionsBackButtonManager;
using Engine::Input;
using Engine::KeyCode;

class BackButtonTest : public testing::Test {
  protected:
    ActionsBackButtonManager* AddManager() {
        // The manager lives on an object in the scene and is not deleted here; tests use the
        // pointer while the fixture's engine exists.
        auto* manager =
            Engine::SceneObject::Create("Back")->AddComponent<ActionsBackButtonManager>();
        engine.Frame();  // its first frame
        return manager;
    }
    TestSupport::DrivenEngine engine;
    std::vector<std::string> ran;
};

TEST_F(BackButtonTest, APressWithoutActionsDoesNothingAndDoesNotLeaveTheApp) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    // Switched on before the manager is added, so finding it off afterwards shows that the manager
    // itself cleared it.
    Input::SetBackButtonLeavesApp(true);
    AddManager();
    EXPECT_FALSE(Input::BackButtonLeavesApp());
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_FALSE(engine.Runtime().QuitRequested());
    EXPECT_FALSE(engine.Runtime().HasQuit());
}

TEST_F(BackButtonTest, ActionsRunInRegistrationOrderOnEveryPress) {
    auto* manager = AddManager();
    manager->RegisterActionToExecuteOnBack([&] { ran.push_back("first"); });
    manager->RegisterActionToExecuteOnBack([&] { ran.push_back("second"); });
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    // Two actions on each of two presses make 4 entries; a list emptied after the first press
    // would leave 2.
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(BackButtonTest, HoldingTheButtonRunsTheActionsOnce) {
    auto* manager = AddManager();
    manager->RegisterActionToExecuteOnBack([&] { ran.push_back("back"); });
    // The key goes down here and comes up only after five frames, unlike InjectKeyPress in the
    // other tests. An action run per frame held would give more than the one entry expected.
    Input::InjectKey(KeyCode::Escape, true);
    engine.Frames(5);
    Input::InjectKey(KeyCode::Escape, false);
    engine.Frames(2);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(BackButtonTest, AThrowingActionStopsThatPressAndTheNextPressStartsOver) {
    TestSupport::LogCapture log;
    auto* manager = AddManager();
    int calls = 0;
    // The word is recorded before the throw, so the failing call still leaves "first" behind. Only
    // call 1 throws; on the next press `calls` becomes 2 and the second action is reached.
    manager->RegisterActionToExecuteOnBack([&] {
        ran.push_back("first");
        if (++calls == 1)
            throw std::runtime_error("back action failed");
    });
    manager->RegisterActionToExecuteOnBack([&] { ran.push_back("second"); });
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(log.Contains("back action failed"));
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "second"}));
}

TEST_F(BackButtonTest, AnActionRegisteredDuringAPressRunsFromTheNextPress) {
    auto* manager = AddManager();
    // The size check registers the late action once only: the list holds 1 entry on the first
    // press and 2 when this action runs on the second.
    manager->RegisterActionToExecuteOnBack([&] {
        ran.push_back("first");
        if (ran.size() == 1)
            manager->RegisterActionToExecuteOnBack([&] { ran.push_back("late"); });
    });
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "late"}));
}

// The action's captures are small enough to live inside its callback object, so a list moved to
// new storage by the registration would take them along while the action still runs.
TEST_F(BackButtonTest, AnActionThatRegistersAnotherStillHasItsOwnStateAfterwards) {
    auto* manager = AddManager();
    manager->RegisterActionToExecuteOnBack([this, manager] {
        // This runs while the manager is still going through its actions; the push after it needs
        // the outer callback's captured `this` to be intact.
        manager->RegisterActionToExecuteOnBack([this] { ran.push_back("late"); });
        ran.push_back("after registering");
    });
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"after registering"}));
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"after registering", "after registering", "late"}));
}

TEST_F(BackButtonTest, OnAQuitScreenOnePressQuitsTheApp) {
    Engine::SceneObject::Create("Screen")->AddComponent<QuitApplicationBackButtonManager>();
    engine.Frame();
    // Guards against a component that quits on its first frame without a press, which the last
    // check alone would not notice.
    EXPECT_FALSE(engine.Runtime().HasQuit());
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_TRUE(engine.Runtime().HasQuit());
}

}  // namespace
