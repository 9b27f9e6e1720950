#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"
#include "support/ScenePath.h"

namespace ShellTests {

// A tap in the middle of the object's rectangle on the screen, through the input path the
// player's touches take: the finger down in one frame and lifted in the next.
inline testing::AssertionResult Tap(TestSupport::DrivenEngine& engine, const std::string& path) {
    Engine::SceneObject* target = TestSupport::FindObject(path);
    if (!target)
        return testing::AssertionFailure() << path << " is not in the scene";
    const Engine::Rect r = Engine::RectTransform::Of(*target).ScreenRect();
    const Engine::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
    Engine::Input::InjectTouchDown(1, at);
    engine.Frame();
    Engine::Input::InjectTouchUp(1, at);
    engine.Frame();
    return testing::AssertionSuccess();
}

}  // namespace ShellTests
