/*
 * Names a graphics device, starts an engine run and reads back what the static execution context
 * then reports: the quality stack, the default indices, the eye-texture scale, the user name and
 * the previous scene. The device name has to be set before a DrivenEngine is constructed, since
 * that construction is what sets the context up for the device. The context is reached through
 * static calls, so values outlive a test body until the next run is set up. One test therefore
 * puts two runs in a row to show that the second starts afresh.
 */
#include "executioncontext/QuillmereExecutionContext.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::QualityConfiguration;
using Corvane::Core::ShadersType;
using Corvane::Quillmere::QuillmereExecutionContext;
using Engine::LightRenderMode;
using Engine::RenderingPath;

class SingleRungDeviceTest : public testing::TestWithParam<const char*> {};

TEST_P(SingleRungDeviceTest, TheChipGetsOneDeferredRungWhateverTheCase) {
    Engine::SystemInfo::SetGraphicsDeviceName(GetParam());
    TestSupport::DrivenEngine run;  // the context is set up for a run on this device
    const auto& stack = QuillmereExecutionContext::QualityConfigurationStack();
    // Asserted rather than expected: with any other size the test stops here instead of reading
    // stack[0] from an empty stack.
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0],
              (QualityConfiguration{4, RenderingPath::DeferredShading,
                                    ShadersType::MobileAllWithBump, LightRenderMode::Auto}));
    EXPECT_EQ(QuillmereExecutionContext::DefaultVrQualityConfigurationIndex(), 0);
    EXPECT_EQ(QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex(), 0);
    EXPECT_EQ(QuillmereExecutionContext::EyeTextureResolutionScale(), 0.5f);
}

// The spellings differ in case and, in the last one, in the text around the chip's name, so
// neither an exact comparison nor a case-sensitive search would pass all three.
INSTANTIATE_TEST_SUITE_P(Names, SingleRungDeviceTest,
                         testing::Values("Adreno (TM) 530", "adreno (tm) 530",
                                         "Qualcomm ADRENO (tm) 530 rev 2"));

// The name differs from the single-rung chip's in its final number alone, so a match on the chip
// family would wrongly give this device one rung.
TEST(QuillmereExecutionContextTest, OtherDevicesGetTheElevenRungStack) {
    Engine::SystemInfo::SetGraphicsDeviceName("Adreno (TM) 540");
    TestSupport::DrivenEngine run;
    const auto& stack = QuillmereExecutionContext::QualityConfigurationStack();
    ASSERT_EQ(stack.size(), 11u);
    // The quality level is not the rung's index and does not rise steadily. Rungs 4 and 5 share
    // level 2 and differ in shaders alone, as do rungs 6 and 7 at level 3.
    const int levels[] = {0, 2, 0, 1, 2, 2, 3, 3, 4, 5, 6};
    for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stack[i].qualityLevel, levels[i]);
        EXPECT_EQ(stack[i].renderingPath,
                  i < 2 ? RenderingPath::VertexLit : RenderingPath::Forward);
        // Rungs 0 to 4 have no bump mapping, 5 and 6 have it in full, and 7 to 10 use the
        // textures-only set. The light mode below changes one rung later, at 8, so rung 7 is
        // textures-only but still forced to vertex lights.
        ShadersType shaders = i < 5   ? ShadersType::MobileAllNoBump
                              : i < 7 ? ShadersType::MobileAllWithBump
                                      : ShadersType::MobileOnlyTexturesWithBump;
        EXPECT_EQ(stack[i].shadersType, shaders);
        EXPECT_EQ(stack[i].lightRenderMode,
                  i < 8 ? LightRenderMode::ForceVertex : LightRenderMode::Auto);
    }
    // Pins the number behind MobileOnlyTexturesWithBump, so that reordering the enum is noticed.
    EXPECT_EQ(static_cast<int>(stack[9].shadersType), 1);
    EXPECT_EQ(QuillmereExecutionContext::DefaultVrQualityConfigurationIndex(), 9);
    EXPECT_EQ(QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex(), 9);
    EXPECT_EQ(QuillmereExecutionContext::EyeTextureResolutionScale(), 0.5f);
}

TEST(QuillmereExecutionContextTest, EachRunIsSetUpAfreshForItsDevice) {
    Engine::SystemInfo::SetGraphicsDeviceName("Adreno (TM) 530");
    {
        // The inner block destroys the first engine before the second is built, so the two runs do
        // not overlap.
        TestSupport::DrivenEngine run;
        QuillmereExecutionContext::SetUserName("someone@example.com");
        ASSERT_EQ(QuillmereExecutionContext::QualityConfigurationStack().size(), 1u);
    }
    Engine::SystemInfo::SetGraphicsDeviceName("Adreno (TM) 540");
    TestSupport::DrivenEngine next;
    EXPECT_EQ(QuillmereExecutionContext::QualityConfigurationStack().size(), 11u);
    EXPECT_EQ(QuillmereExecutionContext::UserName(), "");
}

TEST(QuillmereExecutionContextTest, RecordsTheSceneThatASingleLoadReplaced) {
    Engine::Application::SetDevelopmentBuild(true);
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    Engine::SceneManager::RegisterScene("SceneLoader", [](Engine::Scene) {});
    Engine::SceneManager::RegisterScene("Model", [](Engine::Scene) {});
    EXPECT_EQ(QuillmereExecutionContext::PreviousSceneName(), "");

    Engine::SceneManager::LoadScene("SceneLoader");
    engine.Frame();
    // The first load replaces no scene that was loaded by name, so the previous name stays empty.
    // The second load replaces SceneLoader, which is the name recorded then.
    EXPECT_EQ(QuillmereExecutionContext::PreviousSceneName(), "");
    Engine::SceneManager::LoadScene("Model");
    engine.Frame();
    EXPECT_EQ(QuillmereExecutionContext::PreviousSceneName(), "SceneLoader");
    EXPECT_TRUE(log.Contains("Unload scene SceneLoader"));
}

TEST(QuillmereExecutionContextTest, UserAndDemoFlagAreKeptAsSet) {
    // No engine is driven here: the setters and getters work on the static state directly.
    EXPECT_EQ(QuillmereExecutionContext::UserName(), "");
    EXPECT_FALSE(QuillmereExecutionContext::IsDemo());
    QuillmereExecutionContext::SetUserName("ada@example.com");
    QuillmereExecutionContext::SetIsDemo(true);
    EXPECT_EQ(QuillmereExecutionContext::UserName(), "ada@example.com");
    EXPECT_TRUE(QuillmereExecutionContext::IsDemo());
}

}  // namespace
