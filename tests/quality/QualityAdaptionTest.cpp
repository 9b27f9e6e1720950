/*
 * Runs the quality adaptation on simulated frames of a chosen rate and checks which rung it
 * settles on and when it removes itself. The fixture sets up a camera, a light and a renderer for
 * a rung to act on. Start hands over the rungs and runs the first frame; Interval then plays
 * frames until the next evaluation, which it recognizes by its log line. Once the component is
 * gone its index can no longer be read, so tests check Removed first or look at the engine's
 * quality level instead.
 */
#include "quality/QualityAdaption.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace QualityAdaptionTests {
namespace {

using Corvane::Core::QualityAdaption;
using Corvane::Core::QualityConfiguration;
using Corvane::Core::ShadersType;
using Engine::LightRenderMode;
using Engine::RenderingPath;

// Three rungs that differ in everything; the band is the component's default, 25 to 40.
const std::vector<QualityConfiguration> kStack = {
    {1, RenderingPath::VertexLit, ShadersType::MobileAllNoBump, LightRenderMode::ForceVertex},
    {3, RenderingPath::Forward, ShadersType::MobileAllWithBump, LightRenderMode::Auto},
    {5, RenderingPath::Forward, ShadersType::Default, LightRenderMode::ForcePixel},
};
// One rate below the band of 25 to 40, one inside it and one above.
constexpr double kLow = 10;
constexpr double kInBand = 30;
constexpr double kHigh = 60;

class QualityAdaptionTest : public testing::Test {
  protected:
    QualityAdaptionTest() {
        Engine::Application::SetDevelopmentBuild(true);
        // No rung in the stack uses level 0, so a level that has changed shows that a rung was
        // applied.
        Engine::QualitySettings::SetQualityLevel(0);
        auto* cameraObject = Engine::SceneObject::Create("Camera");
        // The component finds its camera by this tag; a later test takes the tag away to see it
        // work without one.
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<Engine::Camera>();
        light = Engine::SceneObject::Create("Light")->AddComponent<Engine::Light>();
        auto* model = Engine::SceneObject::Create("Model");
        renderer = model->AddComponent<Engine::MeshRenderer>();
        renderer->SetSharedMaterials(
            {std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "wall")});
        adaption = Engine::SceneObject::Create("Always")->AddComponent<QualityAdaption>();
    }

    // A frame of no length has no usable rate and is left out of the average, so starting does not
    // influence the first evaluation.
    void Start(const std::vector<QualityConfiguration>& stack, int index) {
        adaption->InitializeQualityConfiguration(stack, index);
        engine.Frame(0.0);  // the first frame: checks, then the routine starts
    }

    // Frames at this rate until the next evaluation has run (its first log line appears).
    void Interval(double fps) {
        // Evaluations come every five seconds of game time, about 50 frames at 10 a second or 300
        // at 60. The cap ends the loop if none comes.
        const size_t before = Evaluations();
        for (int frame = 0; frame < 100000 && Evaluations() == before; ++frame)
            engine.Frame(1.0 / fps);
        ASSERT_GT(Evaluations(), before) << "no evaluation came";
        engine.Frame(1.0 / fps);  // a removal is carried out at the end of its frame
    }
    size_t Evaluations() const { return log.Count("QLT - Current Average Framerate is: "); }
    // The reference turns false once the component has been destroyed.
    bool Removed() const { return !adaption; }
    // Needs a living component, so it may be called only while Removed is false.
    int Index() const { return adaption->CurrentQualityConfigurationIndex(); }

    // Declared first, so the engine exists before the constructor body creates objects in it and
    // is destroyed after the other members.
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    Engine::Camera* camera = nullptr;
    Engine::Light* light = nullptr;
    Engine::MeshRenderer* renderer = nullptr;
    Engine::Ref<QualityAdaption> adaption;
};

TEST_F(QualityAdaptionTest, StartingAppliesTheWholeRung) {
    Start(kStack, 0);
    EXPECT_EQ(Engine::QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(camera->ActualRenderingPath(), RenderingPath::VertexLit);
    EXPECT_EQ(light->RenderMode(), LightRenderMode::ForceVertex);
    // Unlike the other settings this one is visible only on a material: the untextured Standard
    // material has moved to a mobile shader.
    EXPECT_EQ(renderer->SharedMaterials()[0]->GetShader()->Name(), "Mobile/DiffuseBaseX")
        << "a mobile set replaces shaders at once";
    EXPECT_TRUE(log.Contains("QLT - Set QualitySettings to Low index 1"));
    EXPECT_TRUE(log.Contains("QLT - Set RenderingPath to VertexLit"));
    EXPECT_TRUE(log.Contains("QLT - Set ShadersType to MobileAllNoBump"));
    EXPECT_TRUE(log.Contains("QLT - Set LightRenderMode to ForceVertex"));
}

TEST_F(QualityAdaptionTest, SequencesOfAveragesStepAndEndAsTheRulesSay) {
    // Both alternating cases end at the second step down with a step up in between: evaluations 1
    // and 3 in one, 2 and 4 in the other. Staying on a rung ends it at the fourth evaluation. The
    // case that runs out of rungs stays at 0 twice, then steps up, and is still adapting after
    // three.
    const struct {
        const char* what;
        int start;
        std::vector<double> rates;
        std::vector<int> indices;  // after each evaluation
        // 0 stands for a component that is still there after the last rate.
        int removedAfter;          // evaluations until the component is gone
    } cases[] = {
        {"steady in the band: removed at the fourth evaluation",
         1,
         {kInBand, kInBand, kInBand, kInBand},
         {1, 1, 1, 1},
         4},
        {"low, high, low: flickering at the lower rung", 1, {kLow, kHigh, kLow}, {0, 1, 0}, 3},
        {"high, low, high, low: the fourth evaluation's step down ends it",
         0,
         {kHigh, kLow, kHigh, kLow},
         {1, 0, 1, 0},
         4},
        {"no rung below and none above: both count as stable",
         0,
         {kLow, kLow, kHigh},
         {0, 0, 1},
         0},
        {"at the top a high rate is stable", 2, {kHigh, kHigh, kHigh, kHigh}, {2, 2, 2, 2}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the level left by the case before, which could otherwise pass for the one
        // expected here.
        Engine::QualitySettings::SetQualityLevel(0);
        // The first case uses the fixture's component. Later ones need a new one, because the
        // component has by then removed itself or been destroyed with its owner.
        if (Removed())
            adaption = Engine::SceneObject::Create("Always")->AddComponent<QualityAdaption>();
        Start(kStack, c.start);
        for (size_t i = 0; i < c.rates.size(); ++i) {
            SCOPED_TRACE("evaluation " + std::to_string(i + 1));
            ASSERT_FALSE(Removed());
            Interval(c.rates[i]);
            if (static_cast<int>(i + 1) == c.removedAfter) {
                EXPECT_TRUE(Removed());
                // The index went with the component, so the engine's level is compared with that
                // of the expected rung.
                EXPECT_EQ(Engine::QualitySettings::GetQualityLevel(),
                          kStack[c.indices[i]].qualityLevel)
                    << "the rung in force stays";
                break;
            }
            EXPECT_EQ(Index(), c.indices[i]);
        }
        if (c.removedAfter == 0) {
            EXPECT_FALSE(Removed());
        }
        // Only a component that outlasted its rates is left to destroy; the frame below carries
        // that out before the next case looks.
        if (adaption)
            Engine::Destroy(adaption->Owner());
        engine.Frame(0.0);
    }
}

TEST_F(QualityAdaptionTest, AnAverageOnEitherThresholdIsInTheBand) {
    // Rung 1 has a neighbour on either side, so treating an average on a threshold as outside the
    // band would move the index, down or up.
    Start(kStack, 1);
    engine.Frame(1.0 / 32);
    // Both ends at the very average the component computes from these frames.
    adaption->LowerFPSThreshold = adaption->CurrentAverageFps();
    adaption->UpperFPSThreshold = adaption->CurrentAverageFps();
    for (int i = 0; i < 3; ++i) {
        Interval(32);
        ASSERT_FALSE(Removed());
        EXPECT_EQ(Index(), 1);
    }
    Interval(32);
    EXPECT_TRUE(Removed()) << "four stable evaluations";
}

TEST_F(QualityAdaptionTest, AStepToAnIdenticalRungCountsAsStable) {
    // The index goes from 2 to 1 to 0 and then has no rung below. A step that changes no setting
    // counts as stable just like no step at all, which makes four in a row.
    const std::vector<QualityConfiguration> twins = {kStack[1], kStack[1], kStack[1]};
    Start(twins, 2);
    Interval(kLow);
    Interval(kLow);
    EXPECT_EQ(Index(), 0) << "the index moved";
    Interval(kLow);
    Interval(kLow);
    EXPECT_TRUE(Removed()) << "four stable evaluations, no flickering";
}

TEST_F(QualityAdaptionTest, FramesWithoutARateAreLeftOutOfTheAverage) {
    Start(kStack, 1);
    engine.Frame(1.0 / 20);
    const float average = adaption->CurrentAverageFps();
    engine.Frame(0.0);  // an infinite rate
    Engine::Time::SetTimeScale(0);
    engine.Frame(0.0);  // no rate at all
    Engine::Time::SetTimeScale(1);
    EXPECT_FLOAT_EQ(adaption->CurrentAverageFps(), average);
    engine.Frame(1.0 / 40);
    // The mean of 20 and 40. The two frames in between count neither in the sum nor in the number
    // of frames.
    EXPECT_FLOAT_EQ(adaption->CurrentAverageFps(), 30.0f);
}

TEST_F(QualityAdaptionTest, ADisabledComponentSkipsItsEvaluations) {
    Start(kStack, 1);
    adaption->SetEnabled(false);
    for (int frame = 0; frame < 600; ++frame)
        engine.Frame(1.0 / kLow);  // 60 seconds
    EXPECT_EQ(Evaluations(), 0u);
    EXPECT_EQ(Index(), 1);
    adaption->SetEnabled(true);
    // Enabled again, it adapts at the next evaluation without being handed its stack a second
    // time.
    Interval(kLow);
    EXPECT_EQ(Index(), 0);
}

TEST_F(QualityAdaptionTest, WithoutAStackItDoesNothingAndSaysSoOnce) {
    engine.Frame(0.0);  // its first frame, with no stack handed over
    for (int frame = 0; frame < 300; ++frame)
        engine.Frame(1.0 / kLow);  // 30 seconds: six intervals
    // Six intervals pass, yet the message comes once and not with each of them.
    EXPECT_EQ(log.Count("QLT - No quality configuration stack: quality is not adapted"), 1u);
    EXPECT_EQ(Evaluations(), 0u);
    EXPECT_FALSE(Removed());
    EXPECT_EQ(Engine::QualitySettings::GetQualityLevel(), 0);

    // A stack handed over later is adapted from the next interval on.
    Start(kStack, 1);
    Interval(kLow);
    EXPECT_EQ(Index(), 0);
}

TEST_F(QualityAdaptionTest, TheTargetFrameRateIsTheMiddleOfTheBandTruncated) {
    const struct {
        float lower, upper;
        // The middles are 32.5 and 48.5. Rounding up would give 33 and 49, so the cases tell
        // truncation apart from it.
        int expected;
    } cases[] = {{25, 40, 32}, {38, 59, 48}};
    for (const auto& c : cases) {
        adaption->LowerFPSThreshold = c.lower;
        adaption->UpperFPSThreshold = c.upper;
        adaption->UpdateTargetFrameRate();
        EXPECT_EQ(engine.Runtime().TargetFrameRate(), c.expected);
    }
}

TEST_F(QualityAdaptionTest, WithoutAMainCameraItWarnsAndStillAdapts) {
    // With the tag gone there is no main camera to find, though the camera itself still exists.
    camera->Owner()->SetTag("Untagged");
    Start(kStack, 1);
    EXPECT_TRUE(
        log.Contains("Missing main camera. Quality adaption unable to mange RenderingPath"));
    Interval(kLow);
    EXPECT_EQ(Index(), 0);
    // The line about the rendering path needs a camera, so it is absent while the other settings
    // still follow the rung.
    EXPECT_FALSE(log.Contains("QLT - Current RenderingPath is:"));
}

// The rung draws forward; only on the device that must stay deferred does the first frame turn the
// camera to deferred shading.
TEST_F(QualityAdaptionTest, TheDeviceThatNeedsDeferredShadingIsTurnedToIt) {
    const struct {
        const char* device;
        RenderingPath expected;
    } cases[] = {{"Qualcomm adreno (tm) 530", RenderingPath::DeferredShading},
                 {"Qualcomm Adreno (TM) 540", RenderingPath::Forward}};
    const std::vector<QualityConfiguration> forward = {kStack[1]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Engine::SystemInfo::SetGraphicsDeviceName(c.device);
        adaption = Engine::SceneObject::Create("Always")->AddComponent<QualityAdaption>();
        adaption->InitializeQualityConfiguration(forward, 0);
        // Still forward before the first frame, so a change seen afterwards must come from that
        // frame and not from applying the rung.
        ASSERT_EQ(camera->GetRenderingPath(), RenderingPath::Forward);
        engine.Frame(0.0);
        EXPECT_EQ(camera->GetRenderingPath(), c.expected);
        // Puts the camera back to forward, so the next device does not start from deferred
        // shading.
        camera->SetRenderingPath(RenderingPath::Forward);
    }
    // The name is set through a static call and could outlast the test, so it is cleared at the
    // end.
    Engine::SystemInfo::SetGraphicsDeviceName("");
}

}  // namespace
}  // namespace QualityAdaptionTests
