/*
 * Runs the diagnostic components inside a driven engine and checks what they leave behind: the GUI
 * commands of the latest frame for the two overlays, the captured log for the graphics checker.
 * Global state such as quality level or device names is set before the component is created, and
 * frames are then stepped by hand, so timing and output are predictable.
 */
#include "quality/DiagnosticsOverlays.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/RenderSettings.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::DebugExceptionsLabel;
using Corvane::Core::FPSDisplay;
using Corvane::Core::GraphicsApiChecker;

TEST(FPSDisplayTest, ShowsTheHalfSecondMeanWithTheLevelInTheColourOfItsBand) {
    // One frame rate from each colour band, with the exact two-decimal text expected for it.
    const struct {
        double fps;
        const char* text;
        Engine::Color color;
    } cases[] = {
        {45, "45.00 - prof: Very High", {0, 1, 0, 1}},
        {20, "20.00 - prof: Very High", {1, 0.92f, 0.016f, 1}},
        {5, "5.00 - prof: Very High", {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestSupport::DrivenEngine engine;
        Engine::QualitySettings::SetQualityLevel(4);
        auto* display = Engine::SceneObject::Create("fps")->AddComponent<FPSDisplay>();
        // Two simulated seconds whatever the rate, for example 10 frames of 0.2 s at 5 fps, so
        // several half-second windows have completed before the value is read.
        for (int frame = 0; frame < 2 * c.fps; ++frame)
            engine.Frame(1.0 / c.fps);
        ASSERT_NEAR(display->CurrentFps(), c.fps, 1e-3);
        const auto& commands = Engine::GUI::Commands();
        // A single command after many frames shows that drawing does not pile up from one frame to
        // the next.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].text, c.text);
        EXPECT_EQ(commands[0].style.textColor, c.color);
        EXPECT_EQ(commands[0].position,
                  (Engine::Rect{0, 0, static_cast<float>(Engine::Screen::Width()),
                                static_cast<float>(Engine::Screen::Height())}));
    }
}

TEST(GraphicsApiCheckerTest, LogsTheDeviceOnceThenSwitchesOff) {
    Engine::Application::SetDevelopmentBuild(true);
    Engine::SystemInfo::SetGraphicsDeviceName("llvmpipe");
    Engine::SystemInfo::SetGraphicsDeviceVersion("OpenGL 4.5");
    Engine::SystemInfo::SetGraphicsDeviceType("OpenGLCore");
    TestSupport::DrivenEngine engine;
    // Capturing starts before the component exists, so lines logged as early as its creation are
    // counted too.
    TestSupport::LogCapture log;
    auto* checker = Engine::SceneObject::Create("checker")->AddComponent<GraphicsApiChecker>();
    // More than one frame, so a checker that logged on each update would give counts above 1.
    engine.Frames(3);
    EXPECT_EQ(log.Count("graphicsDeviceName: llvmpipe"), 1u);
    EXPECT_EQ(log.Count("graphicsDeviceVersion: OpenGL 4.5"), 1u);
    EXPECT_EQ(log.Count("graphicsDeviceType: OpenGLCore"), 1u);
    EXPECT_FALSE(checker->Enabled());
}

TEST(DebugExceptionsLabelTest, ShowsOnlyTheLastMessageAndNothingBeforeOne) {
    TestSupport::DrivenEngine engine;
    auto* label = Engine::SceneObject::Create("label")->AddComponent<DebugExceptionsLabel>();
    engine.Frame();
    EXPECT_TRUE(Engine::GUI::Commands().empty()) << "no message yet";
    Engine::Log::Warning("first");
    Engine::Log::Error("second");
    engine.Frame();
    const auto& commands = Engine::GUI::Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, Engine::GUI::Command::Kind::TextArea);
    // rfind from position 0 is a prefix test: the log type and message come first, joined without
    // a separator, and whatever follows the newline is left open.
    EXPECT_EQ(commands[0].text.rfind("Errorsecond\n", 0), 0u) << commands[0].text;
    EXPECT_EQ(commands[0].position.x, 10);
    // With x at 10, this width ends the area exactly at the screen's right edge.
    EXPECT_EQ(commands[0].position.width, static_cast<float>(Engine::Screen::Width() - 10));

    Engine::Destroy(label);
    // This frame lets the destruction take effect before the next error is logged.
    engine.Frame();
    Engine::Log::Error("after");  // no handler left to reach a destroyed label
    engine.Frame();
    EXPECT_TRUE(Engine::GUI::Commands().empty());
}

}  // namespace
