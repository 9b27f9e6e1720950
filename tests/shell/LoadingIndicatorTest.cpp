/*
 * Checks the full-screen loading overlay by reading the GUI commands it issues in each frame, and
 * the platform spinner by its running state and style. A test sets up a device, adds an overlay,
 * links its pictures, shows it and steps the engine by chosen lengths of time. The commands come
 * in a fixed order that the tests index: background, animation frame, label, then track and fill
 * when there is progress to draw. The animation is driven by a routine, so the number of running
 * routines tells whether a show started a second one or a hide ended it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ActivityIndicator.h"
#include "platform/engine/Application.h"
#include "platform/engine/GUI.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Texture2D.h"
#include "platform/storage/Preferences.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/LoadingIndicatorManager.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"

#include "Links.h"

namespace {

using Engine::GUI;
using Engine::Rect;
using ShellTests::MakePicture;
using Texture = ShellTests::Picture;

// The device the overlay is laid out for: its screen, density and platform, and the tablet
// test's kept diagonal computed anew for it.
void UseDevice(int width, int height, float dpi) {
    // The diagonal is worked out last because it depends on the size and density set above it. For
    // 1080 x 1920 at 420 dpi it is about 2203 / 420 = 5.2 inches, for 2048 x 1536 at 264 dpi 2560
    // / 264 = 9.7 inches.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Screen::SetSize(width, height);
    Engine::Screen::SetDpi(dpi);
    Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
}

class GifLoadingIndicatorTest : public testing::Test {
  protected:
    GifLoadingIndicatorTest() {
        UseDevice(1080, 1920, 420);
        // On a phone the packaged files are read through web requests, as from the app package.
        Engine::Application::SetPackagedDataPath("file://" QUILLMERE_SOURCE_DIR "/data");
        // Set before the reload below, so that the preferences are read from this test's own
        // folder and not from one an earlier test used.
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Preferences::Reload();
    }

    // An overlay with three animation frames, past its first frame.
    GifLoadingIndicatorManager* AddOverlay(int frameCount = 3) {
        auto* overlay =
            Engine::SceneObject::Create("Loader")->AddComponent<GifLoadingIndicatorManager>();
        // The pictures are linked before the frame runs, so the overlay already has them on its
        // first frame.
        Wire(*overlay, frameCount);
        engine.Frame(0.01);
        return overlay;
    }

    // Links the pictures under the names the overlay declares. `frameCount` must lie between 0 and
    // the size of `frames`, since it moves an iterator; with 0 the frame list gets no entries,
    // which stands for an overlay without an animation.
    void Wire(GifLoadingIndicatorManager& overlay, int frameCount) {
        ShellTests::Links links;
        links.pictures["_gifFrames"].assign(frames.begin(), frames.begin() + frameCount);
        links.pictures["_background"] = {background};
        links.pictures["_emptyProgressBar"] = {track};
        links.pictures["_fullProgressBar"] = {fill};
        links.ApplyTo(overlay);
    }

    // The animation frame drawn now: its index in `frames`, or -1 when the overlay is not drawn.
    int FrameShown() const {
        // The background is command 0 and the animation frame command 1, so fewer than two
        // commands means there is nothing to identify. If there are no animation frames, command 1
        // is the label, whose image matches none of `frames`, and the answer is -1 as well.
        const auto& commands = GUI::Commands();
        if (commands.size() < 2)
            return -1;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (commands[1].image == frames[i])
                return static_cast<int>(i);
        }
        return -1;
    }

    // Tests compare this with a count taken before the show rather than with a fixed number, so
    // routines that have nothing to do with the overlay do not matter.
    size_t Routines() { return engine.Runtime().Routines().RunningCount(); }

    // Declared before the engine and so destroyed after it: the folder is still there while the
    // engine shuts down.
    TestSupport::TempFolder device;  // where the chosen language is stored
    TestSupport::DrivenEngine engine;
    std::vector<Texture> frames{MakePicture("frame0"), MakePicture("frame1"),
                                MakePicture("frame2")};
    Texture background = MakePicture("background");
    Texture track = MakePicture("track");
    Texture fill = MakePicture("fill");
};

// Compares within a small tolerance because the layout is computed from fractions of the screen in
// float; a height such as 46.285714 has no exact float value.
void ExpectRect(const Rect& actual, const Rect& expected) {
    constexpr float kPixelFraction = 0.005f;  // the figures are given to two decimals
    EXPECT_NEAR(actual.x, expected.x, kPixelFraction);
    EXPECT_NEAR(actual.y, expected.y, kPixelFraction);
    EXPECT_NEAR(actual.width, expected.width, kPixelFraction);
    EXPECT_NEAR(actual.height, expected.height, kPixelFraction);
}

TEST_F(GifLoadingIndicatorTest, LaysOutPhonesAndTabletsByTheirOwnProportions) {
    // The animation's side is 20% of the width on the phone (1080 * 0.2 = 216) and 15% on the
    // tablet (2048 * 0.15 = 307.2). Its corner is the screen's centre less half the side: 540 -
    // 108 = 432 and 960 - 108 = 852. The bar is 85% of the width on the phone and 60% on the
    // tablet, and its top is at a fifth of the height on both.
    const struct {
        const char* device;
        int width, height;
        float dpi;
        Rect gif, text, bar;
        int fontSize;
    } cases[] = {
        // Animation 216 square centred at (540, 960); text 162 x 46.29 with its middle at 274;
        // bar 918 x 38.4 with its top at 384.
        {"phone",
         1080,
         1920,
         420,
         {432, 852, 216, 216},
         {459, 274 - 23.142857f, 162, 46.285714f},
         {81, 384, 918, 38.4f},
         55},
        {"tablet",
         2048,
         1536,
         264,
         {870.4f, 614.4f, 307.2f, 307.2f},
         {921.6f, 219 - 14.628571f, 204.8f, 29.257143f},
         {409.6f, 307.2f, 1228.8f, 15.36f},
         45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Must come before the overlay is added and shown, because both the screen size and the
        // choice between phone and tablet proportions enter the layout.
        UseDevice(c.width, c.height, c.dpi);
        auto* overlay = AddOverlay();
        // Full progress makes the fill as wide as the track, so one expected rectangle serves for
        // both commands 3 and 4.
        overlay->SetProgress(1);
        overlay->ShowLoadingIndicator();
        engine.Frame(0.01);
        const auto& commands = GUI::Commands();
        ASSERT_EQ(commands.size(), 5u);
        EXPECT_EQ(commands[0].image, background);
        ExpectRect(commands[0].position,
                   {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)});
        EXPECT_EQ(commands[1].image, frames[0]);
        ExpectRect(commands[1].position, c.gif);
        // The text is drawn in its box, centred on it, and runs past it rather than being cut
        // where it is wider ("LOADING..." at 55 points is about twice the phone's box).
        EXPECT_EQ(commands[2].kind, GUI::Command::Kind::Label);
        ExpectRect(commands[2].position, c.text);
        EXPECT_EQ(commands[2].style.alignment, Engine::TextAnchor::MiddleCenter);
        EXPECT_FALSE(commands[2].style.clipToRectangle);
        EXPECT_EQ(commands[2].style.fontSize, c.fontSize);
        EXPECT_EQ(commands[3].image, track);
        ExpectRect(commands[3].position, c.bar);
        EXPECT_EQ(commands[4].image, fill);
        ExpectRect(commands[4].position, c.bar);
        // Removes this round's overlay, and the frame after it lets the removal take effect, so
        // the next device's five commands come from its own overlay alone.
        Engine::Destroy(overlay->Owner());
        engine.Frame(0.01);
    }
}

TEST_F(GifLoadingIndicatorTest, TheBarFillsFromTheLeftByTheProgressAsSet) {
    // Zero and negative progress draw neither track nor fill. Above zero the fill is the track's
    // width times the progress: 918 * 0.5 = 459 and 918 * 1.5 = 1377.
    const struct {
        float progress;
        bool drawn;
        float fillWidth;
    } cases[] = {
        {0, false, 0},
        {-0.25f, false, 0},
        {0.5f, true, 459},
        {1.5f, true, 1377},  // not clamped: wider than the track
    };
    auto* overlay = AddOverlay();
    overlay->ShowLoadingIndicator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        overlay->SetProgress(c.progress);
        engine.Frame(0.01);
        const auto& commands = GUI::Commands();
        // Without the bar the background, animation frame and label remain, which makes 3. The
        // count is asserted because the lines below index commands 3 and 4.
        ASSERT_EQ(commands.size(), c.drawn ? 5u : 3u);
        if (!c.drawn)
            continue;
        EXPECT_EQ(commands[3].position.width, 918);
        EXPECT_EQ(commands[4].position.x, commands[3].position.x);
        EXPECT_EQ(commands[4].position.y, commands[3].position.y);
        EXPECT_EQ(commands[4].position.height, commands[3].position.height);
        EXPECT_FLOAT_EQ(commands[4].position.width, c.fillWidth);
    }
}

TEST_F(GifLoadingIndicatorTest, PlaysTwentyFramesASecondAndWrapsToTheFirst) {
    auto* overlay = AddOverlay();
    overlay->ShowLoadingIndicator();
    std::vector<int> shown;
    for (int frame = 0; frame < 5; ++frame) {
        // Each engine frame lasts exactly one animation frame, so the picture moves on by one each
        // time. The first reading is already 1, and the third wraps from 2 to 0.
        engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
        shown.push_back(FrameShown());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2}));
    // Half a frame's time shows the same frame.
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds / 2);
    EXPECT_EQ(FrameShown(), 2);
}

TEST_F(GifLoadingIndicatorTest, ASecondShowNeitherStartsAnotherRoutineNorRestarts) {
    auto* overlay = AddOverlay();
    const size_t before = Routines();
    overlay->ShowLoadingIndicator();
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    ASSERT_EQ(FrameShown(), 1);
    // Called in the middle of the animation: a restart would bring the picture back to an earlier
    // frame, whereas the check after the next step expects it to go on from 1 to 2.
    overlay->ShowLoadingIndicator();
    EXPECT_EQ(Routines(), before + 1);
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    EXPECT_EQ(FrameShown(), 2);
}

// Shown as the scene wakes, before the overlay's first frame, and again once it has run: one
// Hide takes it away.
TEST_F(GifLoadingIndicatorTest, AnOverlayShownBeforeItsFirstFrameHides) {
    auto* object = Engine::SceneObject::Create("Loader");
    // Inactive while the component is added and linked, so that it wakes only on SetActive(true),
    // with its pictures in place.
    object->SetActive(false);
    auto* overlay = object->AddComponent<GifLoadingIndicatorManager>();
    Wire(*overlay, 3);
    object->SetActive(true);
    const size_t before = Routines();
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);
    overlay->ShowLoadingIndicator();
    // Two shows, one before and one after the first frame, must add one routine between them; a
    // second would go on drawing after the single hide.
    EXPECT_EQ(Routines(), before + 1);

    overlay->HideLoadingIndicator();
    // Three animation steps give a routine that survived the hide enough time to bring the overlay
    // back.
    engine.Frames(3, GifLoadingIndicatorManager::kFrameSeconds);
    EXPECT_TRUE(GUI::Commands().empty());
    EXPECT_EQ(FrameShown(), -1);
}

TEST_F(GifLoadingIndicatorTest, HideThenShowStartsAtTheFirstFrameWithTheLastProgress) {
    auto* overlay = AddOverlay();
    const size_t before = Routines();
    overlay->SetProgress(0.5f);
    overlay->ShowLoadingIndicator();
    // Leaves the animation on its last picture, so that starting again at 0 after the hide can be
    // told from carrying on.
    engine.Frames(2, GifLoadingIndicatorManager::kFrameSeconds);
    ASSERT_EQ(FrameShown(), 2);

    overlay->HideLoadingIndicator();
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    EXPECT_TRUE(GUI::Commands().empty());
    // The count is back to its earlier value one step after the hide, so the routine has ended and
    // is not merely idle.
    EXPECT_EQ(Routines(), before);

    overlay->ShowLoadingIndicator();
    // Shorter than one animation step, so the first picture is still on view when it is checked.
    engine.Frame(0.01);
    EXPECT_EQ(FrameShown(), 0);
    EXPECT_EQ(overlay->Progress(), 0.5f);
    ASSERT_EQ(GUI::Commands().size(), 5u);
    // 918 * 0.5 = 459: the progress set before the hide still applies, without another call to
    // SetProgress.
    EXPECT_FLOAT_EQ(GUI::Commands()[4].position.width, 459);
}

TEST_F(GifLoadingIndicatorTest,
       ARotationIsLaidOutWithinAFrameWhileShownAndOnTheNextShowWhileHidden) {
    auto* overlay = AddOverlay();
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);
    // Swapping the sides leaves the diagonal as it was, so it need not be computed again and the
    // device stays a phone. The animation is then 1920 * 0.2 = 384 square, with its corner at 960
    // - 192 = 768 and 540 - 192 = 348.
    Engine::Screen::SetSize(1920, 1080);
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    ASSERT_FALSE(GUI::Commands().empty());
    ExpectRect(GUI::Commands()[1].position, {768, 540 - 192, 384, 384});

    overlay->HideLoadingIndicator();
    // Turned back while hidden: the next show must lay out for 1080 x 1920 again and not reuse the
    // landscape rectangles.
    Engine::Screen::SetSize(1080, 1920);
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);
    ASSERT_FALSE(GUI::Commands().empty());
    ExpectRect(GUI::Commands()[1].position, {432, 852, 216, 216});
}

TEST_F(GifLoadingIndicatorTest, AShowBeforeTheFirstFrameIsDrawnWithinAFrameTimeAndStays) {
    auto* overlay =
        Engine::SceneObject::Create("Loader")->AddComponent<GifLoadingIndicatorManager>();
    Wire(*overlay, 3);
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);  // the first frame clears the active flag
    EXPECT_TRUE(GUI::Commands().empty());
    // Together with the first frame this makes 0.05 seconds, one step at twenty a second, which is
    // the longest the overlay may stay away.
    engine.Frames(4, 0.01);  // the routine's next step sets it again
    EXPECT_FALSE(GUI::Commands().empty());
    // Another 0.2 seconds cover several steps, so an overlay that appeared for a moment and
    // vanished again would be caught.
    engine.Frames(20, 0.01);
    EXPECT_FALSE(GUI::Commands().empty());
}

TEST_F(GifLoadingIndicatorTest, AfterDestructionShowAndHideDoNothing) {
    auto* overlay = AddOverlay();
    // Started before the show, so any complaint logged by a call on the component being destroyed
    // fails the test.
    TestSupport::LogCapture log;
    overlay->ShowLoadingIndicator();
    Engine::Destroy(overlay);
    overlay->HideLoadingIndicator();  // destruction requested, not yet carried out
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);
    EXPECT_TRUE(GUI::Commands().empty());
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

TEST_F(GifLoadingIndicatorTest, AnOverlaySwitchedOffAndOnAgainShowsAndAnimatesAgain) {
    auto* overlay = AddOverlay();
    overlay->ShowLoadingIndicator();
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    overlay->Owner()->SetActive(false);  // its routine stops with it
    engine.Frame(0.01);
    overlay->Owner()->SetActive(true);
    overlay->ShowLoadingIndicator();
    engine.Frame(0.01);
    // Switching the object off ended the routine, so the new show begins at the first picture; the
    // step after it proves that a routine is running again.
    EXPECT_EQ(FrameShown(), 0);
    engine.Frame(GifLoadingIndicatorManager::kFrameSeconds);
    EXPECT_EQ(FrameShown(), 1);
}

TEST_F(GifLoadingIndicatorTest, WithoutFramesTheRestIsDrawn) {
    // No progress is set either, so the bar is left out too, and the label moves up to command 1.
    // Three steps let the animation routine run over the empty list.
    auto* overlay = AddOverlay(0);
    overlay->ShowLoadingIndicator();
    engine.Frames(3, GifLoadingIndicatorManager::kFrameSeconds);
    const auto& commands = GUI::Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].image, background);
    EXPECT_EQ(commands[1].kind, GUI::Command::Kind::Label);
}

TEST(GifLoadingIndicatorTextTest, StartsWithTheTranslatedLoadingTextInCapitals) {
    const struct {
        Engine::SystemLanguage language;
        const char* text;
    } cases[] = {
        {Engine::SystemLanguage::English, "LOADING..."},
        {Engine::SystemLanguage::Italian, "CARICAMENTO..."},
    };
    Engine::Application::SetPackagedDataPath(QUILLMERE_SOURCE_DIR "/data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A device of its own each time: the language is chosen on first start and stored.
        TestSupport::TempFolder device;
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Preferences::Reload();
        // The folder, the preferences and the system language are all in place before the overlay
        // is created, since its text is read straight after AddComponent, without running a frame.
        Engine::Application::SetSystemLanguage(c.language);
        TestSupport::DrivenEngine engine;
        auto* overlay =
            Engine::SceneObject::Create("Loader")->AddComponent<GifLoadingIndicatorManager>();
        EXPECT_EQ(overlay->LoadingText(), c.text);
    }
}

TEST(LoadingIndicatorManagerTest, SwitchesThePlatformSpinnerOnInItsLargeStyleAndOff) {
    TestSupport::DrivenEngine engine;
    // Starts from the small style, so that finding the large one afterwards shows that the show
    // call set it.
    Engine::ActivityIndicator::SetStyle(Engine::ActivityIndicatorStyle::Small);
    LoadingIndicatorManager indicator;
    indicator.ShowLoadingIndicator();
    EXPECT_TRUE(Engine::ActivityIndicator::IsRunning());
    EXPECT_EQ(Engine::ActivityIndicator::Style(), Engine::ActivityIndicatorStyle::Large);
    indicator.HideLoadingIndicator();
    EXPECT_FALSE(Engine::ActivityIndicator::IsRunning());
}

}  // namespace
