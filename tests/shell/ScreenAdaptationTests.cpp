/*
 * Runs three pieces of the shell against a simulated engine: the component that switches off a
 * screen layout not meant for the device, the countdown that swaps objects on and off, and the
 * shared style defaults. The engine tests build their object inactive, set it up and then activate
 * it, so the component wakes with its settings in place. The countdown tests step time in tenths
 * of a second and compare what the events delivered with the captured log. Platform, screen and
 * build flag are set through static calls, whereas the log and the engine are new for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DebugLevel.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "shell/AppStyleConfiguration.h"
#include "shell/DelayedStart.h"
#include "shell/QuillmereUICanvasResolutionManager.h"
#include "shell/UIType.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "utilities/DeviceUtils.h"

namespace {

using Corvane::Core::DebugLevel;
using Corvane::Core::DelayedStart;
using Corvane::Quillmere::QuillmereUICanvasResolutionManager;
using Corvane::Quillmere::UIType;
using Engine::RuntimePlatform;
using Engine::SceneObject;

class ScreenAdaptationTest : public testing::Test {
  protected:
    // Declared before the engine, so it is built first and destroyed last, and can still take
    // lines while the engine shuts down.
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
};

TEST_F(ScreenAdaptationTest, OnlyTheLayoutOfTheDeviceClassStays) {
    struct Case {
        const char* device;
        RuntimePlatform platform;
        int width, height;
        float dpi;
        bool tablet;
    };
    // The diagonals come to about 9.4 inches for the Android tablet (3019 pixels at 320 dpi), 5.2
    // for the phone (2203 at 420) and 31 for the editor (3019 at 96).
    const Case cases[] = {
        {"Android tablet", RuntimePlatform::Android, 2560, 1600, 320, true},
        {"Android phone", RuntimePlatform::Android, 1080, 1920, 420, false},
        // Only phones and tablets are tablets: a large editor window is not.
        {"editor", RuntimePlatform::LinuxEditor, 2560, 1600, 96, false},
    };
    Engine::Application::SetDevelopmentBuild(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Engine::Application::SetPlatform(c.platform);
        Engine::Screen::SetSize(c.width, c.height);
        Engine::Screen::SetDpi(c.dpi);
        // The result is dropped: the call is made for its effect, and after the size and density
        // so that it works from this case's screen.
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        // The lines of the case before would spoil the check: the tablet logs that PhoneLayout is
        // disabled, which the phone case must not find.
        lines.Clear();
        for (UIType type : {UIType::smartphone, UIType::tablet}) {
            const std::string name = type == UIType::tablet ? "TabletLayout" : "PhoneLayout";
            SceneObject* layout = SceneObject::Create(name);
            // Inactive while the component is added, so that it does not wake before it has its
            // type. Activating it runs the check at once, with no frame in between.
            layout->SetActive(false);
            layout->AddComponent<QuillmereUICanvasResolutionManager>()->SetCanvasUIType(type);
            layout->SetActive(true);
            // True when layout and device agree: both tablet, or both not. The phone layout on a
            // tablet gives false == true, so it must go.
            const bool kept = (type == UIType::tablet) == c.tablet;
            EXPECT_EQ(layout->ActiveSelf(), kept) << name;
            EXPECT_EQ(lines.Contains("QuillmereUICanvasResolutionManager: Disabling " + name),
                      !kept)
                << lines.All();
        }
    }
    // Release builds switch the layout off without a word.
    Engine::Application::SetDevelopmentBuild(false);
    lines.Clear();
    SceneObject* layout = SceneObject::Create("Quiet");
    layout->SetActive(false);
    // Platform and screen are still those of the editor case, which is no tablet, so a tablet
    // layout has to be switched off.
    layout->AddComponent<QuillmereUICanvasResolutionManager>()->SetCanvasUIType(UIType::tablet);
    layout->SetActive(true);
    EXPECT_FALSE(layout->ActiveSelf());
    EXPECT_FALSE(lines.Contains("Disabling")) << lines.All();
}

// A delayed start on an inactive object, switched on once its lists are set, as a screen file
// does; it records what its events receive.
class DelayedStartTest : public ScreenAdaptationTest {
  protected:
    DelayedStart* Add(float seconds, const std::vector<SceneObject*>& enable,
                      const std::vector<SceneObject*>& disable,
                      DebugLevel level = DebugLevel::Debug) {
        holder = SceneObject::Create("Delay");
        holder->SetActive(false);
        auto* delayed = holder->AddComponent<DelayedStart>();
        // Set before activation, because waking already writes log lines.
        delayed->GetDebugLevelManager().SetDebugLevel(level);
        delayed->SetWaitSeconds(seconds);
        for (SceneObject* object : enable)
            delayed->AddObjectToEnableAfterDelay(object);
        for (SceneObject* object : disable)
            delayed->AddObjectToDisableAfterDelay(object);
        // Both handlers are attached before the object is activated, since the first report is
        // sent during activation and a later handler would miss it.
        delayed->ProgressStringEvent() += Engine::Handler<const std::string&>(
            this, [this](const std::string& s) { texts.push_back(s); });
        delayed->ProgressFloatEvent() +=
            Engine::Handler<float>(this, [this](float seconds) { numbers.push_back(seconds); });
        holder->SetActive(true);
        return delayed;
    }

    // Lets a test ask whether the component is still there after it may have removed itself.
    SceneObject* holder = nullptr;
    std::vector<std::string> texts;
    std::vector<float> numbers;
};

TEST_F(DelayedStartTest, TheCountdownReportsEverySecondAndSwapsTheObjectsAtTheEnd) {
    SceneObject* later = SceneObject::Create("Later");
    SceneObject* sooner = SceneObject::Create("Sooner");
    // Both objects start in the state opposite to the one the countdown should give them, so the
    // first checks prove that activation switched them.
    sooner->SetActive(false);
    Add(30, {later}, {sooner});
    EXPECT_FALSE(later->ActiveSelf());
    EXPECT_TRUE(sooner->ActiveSelf());
    EXPECT_EQ(texts, std::vector<std::string>{"30"});

    // One report at activation and one at each full second from 1 to 29 make 30, the last of them
    // 30 - 29 = 1. The next frame completes second 30 and brings the 31st report, 0.
    engine.Frames(299, 0.1);  // 29.9 s
    EXPECT_EQ(numbers.size(), 30u);
    EXPECT_EQ(numbers.back(), 1);
    EXPECT_FALSE(later->ActiveSelf());
    engine.Frame(0.1);  // 30 s
    ASSERT_EQ(numbers.size(), 31u);
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], 30.0f - static_cast<float>(i));
        EXPECT_EQ(texts[i], std::to_string(30 - static_cast<int>(i)));
    }
    EXPECT_TRUE(later->ActiveSelf());
    EXPECT_FALSE(sooner->ActiveSelf());

    // The debug lines, in order: the switches at creation, the wait, the end and its switches.
    std::vector<std::string> messages;
    for (const auto& line : lines.Lines())
        messages.push_back(line.message);
    // The whole list is compared, so an extra line, a missing one or a changed order fails too.
    EXPECT_EQ(messages, (std::vector<std::string>{"Later enable = False", "Sooner enable = True",
                                                  "Wait 30 seconds before enable",
                                                  "Enable objects after 30 seconds",
                                                  "Later enable = True", "Sooner enable = False"}));
    engine.Frames(20, 0.1);
    EXPECT_EQ(numbers.size(), 31u);  // not restarted
}

// The count drops by whole seconds for as long as it is above zero. From 2.5 it passes 0.5, still
// above zero, and so ends at -0.5. The 40 frames last 4 seconds, longer than the count needs, to
// show that no further report follows.
TEST_F(DelayedStartTest, AFractionOfASecondEndsBelowZero) {
    Add(2.5f, {SceneObject::Create("Later")}, {});
    engine.Frames(40, 0.1);
    EXPECT_EQ(numbers, (std::vector<float>{2.5f, 1.5f, 0.5f, -0.5f}));
    EXPECT_EQ(texts, (std::vector<std::string>{"2.5", "1.5", "0.5", "-0.5"}));
}

TEST_F(DelayedStartTest, NoWaitSwitchesAtOnceAfterOneReport) {
    SceneObject* later = SceneObject::Create("Later");
    SceneObject* sooner = SceneObject::Create("Sooner");
    // No frame is run after this: the single report and both switches happen within the activation
    // itself.
    Add(0, {later}, {sooner});
    EXPECT_EQ(numbers, std::vector<float>{0});
    EXPECT_TRUE(later->ActiveSelf());
    EXPECT_FALSE(sooner->ActiveSelf());
}

TEST_F(DelayedStartTest, AnObjectUnderAnInactiveParentGetsItsOwnFlagOnButStaysHidden) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* child = SceneObject::Create("Child", parent);
    parent->SetActive(false);
    Add(1, {child}, {});
    // Already hidden by its parent: its own flag is left on at creation.
    EXPECT_TRUE(child->ActiveSelf());
    // Cleared by hand, as the flag was still on and the check after the wait would otherwise prove
    // nothing.
    child->SetActive(false);
    engine.Frames(10, 0.1);
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
}

TEST_F(DelayedStartTest, WithoutObjectsItRemovesItself) {
    struct Case {
        DebugLevel level;
        bool logged;
    };
    for (const Case c : {Case{DebugLevel::Error, true}, Case{DebugLevel::None, false}}) {
        lines.Clear();
        Add(5, {}, {}, c.level);
        // One frame is enough although the wait is 5 seconds: with both lists empty the component
        // goes without counting. The level decides only whether the message is written, not
        // whether it goes.
        engine.Frame();
        EXPECT_EQ(holder->GetComponent<DelayedStart>(), nullptr);
        EXPECT_EQ(lines.Contains("No objects to enable or disable after a delay. Removing current "
                                 "object: DelayedStart"),
                  c.logged)
            << lines.All();
        EXPECT_TRUE(numbers.empty());
    }
}

TEST_F(DelayedStartTest, AtErrorLevelTheCountdownWritesNothing) {
    Add(1, {SceneObject::Create("Later")}, {}, DebugLevel::Error);
    engine.Frames(12, 0.1);
    // The events do not depend on the log level: 1 and 0 are still reported.
    EXPECT_EQ(numbers.size(), 2u);
    EXPECT_TRUE(lines.Lines().empty()) << lines.All();
}

TEST(AppStyleConfigurationTest, TheOneInstanceHoldsTheDefaults) {
    AppStyleConfiguration& style = AppStyleConfiguration::Instance();
    // Compares addresses, so two equal copies would not pass.
    EXPECT_EQ(&style, &AppStyleConfiguration::Instance());
    EXPECT_EQ(style.defualtFontSize, 25);
    EXPECT_TRUE(style.defualtBestFit);
    EXPECT_EQ(style.defualtFontMinSize, 15);
    EXPECT_EQ(style.defualtFontMaxSize, 60);
    EXPECT_EQ(style.defualtFont, "fonts/DejaVuSans.ttf");
}

}  // namespace
