/*
 * Checks how a DebugLevelManager answers its error, warning and debug questions, first with a
 * level set on the instance and then with none set. An unset level falls back to a default shared
 * by all managers, which InitializeDefaultDebugLevel works out from the build flag and the
 * platform. Those tests therefore set the application state first, then run the hook, then ask a
 * manager.
 */
#include "core/DebugLevel.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"

namespace {

using Corvane::Core::DebugLevel;
using Corvane::Core::DebugLevelManager;

// Levels are cumulative: Warning answers true to error and warning and false to debug.
struct LevelCase {
    DebugLevel level;
    bool error, warning, debug;
};

class DebugLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(DebugLevelTest, AnInstanceLevelAnswersTheThreeTests) {
    DebugLevelManager manager;
    manager.SetDebugLevel(GetParam().level);
    EXPECT_EQ(manager.IsError(), GetParam().error);
    EXPECT_EQ(manager.IsWarning(), GetParam().warning);
    EXPECT_EQ(manager.IsDebug(), GetParam().debug);
    EXPECT_EQ(manager.DebugLevel(), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Levels, DebugLevelTest,
                         testing::Values(LevelCase{DebugLevel::None, false, false, false},
                                         LevelCase{DebugLevel::Error, true, false, false},
                                         LevelCase{DebugLevel::Warning, true, true, false},
                                         LevelCase{DebugLevel::Debug, true, true, true}));

// Expects a process in which InitializeDefaultDebugLevel has not run yet, since the default it
// leaves behind is shared.
TEST(DebugLevelDefaultTest, BeforeTheStartUpHookNothingIsLogged) {
    DebugLevelManager manager;
    EXPECT_EQ(manager.DebugLevel(), DebugLevel::None);
    EXPECT_FALSE(manager.IsError());
}

TEST(DebugLevelDefaultTest, UnsetLevelFollowsADevelopmentBuild) {
    Engine::Application::SetDevelopmentBuild(true);
    DebugLevelManager::InitializeDefaultDebugLevel();
    DebugLevelManager manager;
    EXPECT_TRUE(manager.IsDebug());
    EXPECT_EQ(manager.DebugLevel(), DebugLevel::Debug);
}

TEST(DebugLevelDefaultTest, UnsetLevelFollowsAReleaseBuild) {
    Engine::Application::SetDevelopmentBuild(false);
    // A platform that is not an editor is needed here, because an editor would raise the default
    // to Debug whatever the build flag says.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    DebugLevelManager::InitializeDefaultDebugLevel();
    DebugLevelManager manager;
    EXPECT_FALSE(manager.IsDebug());
    EXPECT_TRUE(manager.IsError());
    EXPECT_FALSE(manager.IsWarning());
}

TEST(DebugLevelDefaultTest, TheEditorLogsEverythingEvenInAReleaseBuild) {
    Engine::Application::SetDevelopmentBuild(false);
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
    DebugLevelManager::InitializeDefaultDebugLevel();
    EXPECT_TRUE(DebugLevelManager().IsDebug());
}

}  // namespace
