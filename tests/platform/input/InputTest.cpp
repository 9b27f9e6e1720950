#include "input/Input.h"

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "support/DrivenEngine.h"

namespace {

using Engine::Input;
using Engine::KeyCode;

TEST(InputTest, AKeyGoesDownForExactlyOneFrameAndStaysHeldUntilReleased) {
    TestSupport::DrivenEngine engine;
    Input::InjectKey(KeyCode::J, true);
    EXPECT_FALSE(Input::GetKey(KeyCode::J));  // not before the next frame
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::J));
    EXPECT_TRUE(Input::GetKey(KeyCode::J));
    engine.Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::J));
    EXPECT_TRUE(Input::GetKey(KeyCode::J));
    Input::InjectKey(KeyCode::J, false);
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::J));
    engine.Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::J));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::J));
}

TEST(InputTest, APressAndReleaseInOneFrameStillCountsAsDown) {
    TestSupport::DrivenEngine engine;
    Input::InjectKeyPress(KeyCode::Return);
    engine.Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Return));
}

TEST(InputTest, KeyCodesFromNumbersNameTheirKeys) {
    EXPECT_EQ(static_cast<KeyCode>(10), KeyCode::LineFeed);
    EXPECT_EQ(static_cast<KeyCode>(27), KeyCode::Escape);
    EXPECT_EQ(static_cast<KeyCode>('j'), KeyCode::J);
}

struct BackCase {
    Engine::RuntimePlatform platform;
    bool leavesApp;
    bool quits;
};

class BackKeyTest : public testing::TestWithParam<BackCase> {};

TEST_P(BackKeyTest, TheBackKeyLeavesOnlyAPhoneAppThatAllowsIt) {
    Engine::Application::SetPlatform(GetParam().platform);
    TestSupport::DrivenEngine engine;
    Input::SetBackButtonLeavesApp(GetParam().leavesApp);
    Input::InjectKeyPress(KeyCode::Escape);
    engine.Frame();
    EXPECT_EQ(engine.Runtime().HasQuit(), GetParam().quits);
}

INSTANTIATE_TEST_SUITE_P(Platforms, BackKeyTest,
                         testing::Values(BackCase{Engine::RuntimePlatform::Android, true, true},
                                         BackCase{Engine::RuntimePlatform::Android, false, false},
                                         BackCase{Engine::RuntimePlatform::LinuxPlayer, true,
                                                  false}));

}  // namespace
