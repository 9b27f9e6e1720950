/*
 * Captures a screenshot of a small rendered scene and checks both the PNG it writes and the state
 * left behind. The scene layers a red quad, a blue quad and a green canvas, so the colour of the
 * middle pixel alone tells which of them were drawn. A capture starts from a key press or a direct
 * call, changes quality, rendering path and active objects at once, and needs further engine
 * frames before those are put back. The tests therefore look twice: right after the start for the
 * capture's own settings, and some frames later for the earlier ones.
 */
#include <gtest/gtest.h>

#include <stb_image.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "RenderFixture.h"
#include "platform/engine/Application.h"
#include "platform/engine/KeyCode.h"
#include "platform/render/SyntheticInput.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "quality/QualityAdaption.h"
#include "support/TempFolder.h"
#include "utilities/ScreenshotCapturer.h"

namespace UtilitiesDrawingTests {
namespace {

using Corvane::Core::ScreenshotCapturer;
using namespace Engine;

// 17:05 on 9 March 2026, local time.
std::chrono::system_clock::time_point NinthOfMarch() {
    std::tm local{};
    // A tm counts years from 1900 and months from 0, so 2026 is stored as 126 and March as 2.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 17;
    local.tm_min = 5;
    // A negative flag leaves mktime to work out whether summer time applies; a fixed 0 or 1 could
    // move the hour by one in some time zones.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A decoded picture, four bytes a pixel. At does no range check, so a caller has to know that the
// picture was read and that the point lies inside it.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Color At(int x, int y) const {
        // Rows follow one another without padding: in a picture 4 wide, pixel (1, 2) starts at
        // byte (2 * 4 + 1) * 4 = 36. The cast makes the product size_t rather than int.
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

// A file that cannot be decoded is not reported here; it shows as an empty rgba, so tests check
// the width before they read a pixel.
Png ReadPng(const std::filesystem::path& path) {
    Png png;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file stores, which is what At relies on; channels
    // only receives the file's own count.
    stbi_uc* pixels = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (pixels) {
        // The pixels belong to stb_image, so they are copied before its buffer is released.
        png.rgba.assign(pixels, pixels + static_cast<size_t>(png.width) * png.height * 4);
        stbi_image_free(pixels);
    }
    return png;
}

// A red quad filling the view, a green canvas over all of it and a blue quad in front of the red
// one that the capture hides; quality adaptation running on its own object.
class ScreenshotCapture : public RenderTests::RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A skip raised in the base set-up only returns from that function, so without this check
        // the code below would go on.
        if (IsSkipped())
            return;
        Application::SetPersistentDataPath(folder.Path());
        Place(Quad(1), MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1}), {0, 0, 0});
        hidden = Place(Quad(1), MaterialOf("Mobile/DiffuseBaseX", {0, 0, 1, 1}), {0, 0, -0.5f});
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        RectTransform& cover = RectTransform::Of(*SceneObject::Create("Cover", canvas));
        // Anchors on opposite corners with no size delta stretch the cover over its parent,
        // whatever size the canvas has.
        cover.SetAnchorMin({0, 0});
        cover.SetAnchorMax({1, 1});
        cover.SetSizeDelta({0, 0});
        cover.Owner()->AddComponent<Image>()->SetColor({0, 1, 0, 1});
        adaption = SceneObject::Create("Adaption")->AddComponent<Corvane::Core::QualityAdaption>();

        capturer = ScreenshotCapturer::Create(
            [this](const std::filesystem::path& path) { device->CaptureScreenshot(path); });
        capturer->screenshotLabel = "shot";
        capturer->gameObjectsToHideOnScreenshot = {hidden};
        // A fixed clock makes the file name predictable: with the label above it is
        // shot_2605090505.png.
        capturer->SetClock(NinthOfMarch);
    }

    // Posts every key down before running one frame, so that frame sees a chord such as Control
    // and J held together. The releases come after it, and the caller runs the frames that follow.
    void Press(std::initializer_list<KeyCode> keys) {
        SyntheticInput input;
        input.kind = SyntheticInput::Kind::KeyDown;
        for (KeyCode key : keys) {
            input.key = key;
            device->PostInput(input);
        }
        engine.Frame();
        input.kind = SyntheticInput::Kind::KeyUp;
        for (KeyCode key : keys) {
            input.key = key;
            device->PostInput(input);
        }
    }

    std::vector<std::filesystem::path> Shots() const {
        std::vector<std::filesystem::path> found;
        // Before the first capture the folder may not exist, and directory_iterator throws on a
        // missing one. The order of the entries is unspecified.
        if (std::filesystem::exists(ScreenshotCapturer::ScreenshotsFolder())) {
            for (const auto& entry :
                 std::filesystem::directory_iterator(ScreenshotCapturer::ScreenshotsFolder()))
                found.push_back(entry.path());
        }
        return found;
    }

    TestSupport::TempFolder folder;
    SceneObject* hidden = nullptr;
    SceneObject* canvas = nullptr;
    Corvane::Core::QualityAdaption* adaption = nullptr;
    ScreenshotCapturer* capturer = nullptr;
};

TEST(ScreenshotNames, TheDocumentedPatternHasNoMonth) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 17;
    local.tm_min = 5;
    // The parts are year, minutes, day, hour on the 12-hour clock and minutes again: 26 05 09 05
    // 05, with 17 written as 05.
    EXPECT_EQ(ScreenshotCapturer::FileName("shot", local), "shot_2605090505.png");
    local.tm_hour = 0;  // midnight is 12 on the 12-hour clock
    local.tm_min = 42;
    local.tm_mday = 31;
    // Only the last two digits of the year are kept, so 2100 gives 00. The name then reads 00 42
    // 31 12 42, where the repeated 42 shows the minutes standing in the month's place.
    local.tm_year = 2100 - 1900;
    EXPECT_EQ(ScreenshotCapturer::FileName("a", local), "a_0042311242.png");
}

TEST_F(ScreenshotCapture, ControlJWritesTheSceneWithoutCanvasOrHiddenObjects) {
    const Color before = At(Render(), 0.5f, 0.5f);
    EXPECT_TRUE(RenderTests::Near(before, {0, 1, 0, 1})) << "the canvas covers the view";

    Press({KeyCode::LeftControl, KeyCode::J});
    // The key's frame sets the capture up and writes it at its end.
    EXPECT_EQ(QualitySettings::GetQualityLevel(),
              static_cast<int>(QualitySettings::Levels().size()) - 1);
    EXPECT_FALSE(adaption->Enabled());
    EXPECT_FALSE(canvas->ActiveSelf());
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_EQ(camera->GetRenderingPath(), RenderingPath::DeferredShading);
    // These frames let the capturer put the scene back; the checks above had to come first to see
    // the settings of the capture itself.
    engine.Frames(2);

    const std::vector<std::filesystem::path> shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename(), "shot_2605090505.png");
    const Png png = ReadPng(shots[0]);
    ASSERT_EQ(png.width, RenderTests::kSize);
    EXPECT_TRUE(RenderTests::Near(png.At(png.width / 2, png.height / 2), {1, 0, 0, 1}))
        << "the red quad, neither the canvas nor the hidden blue one";

    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_TRUE(adaption->Enabled());
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_TRUE(hidden->ActiveSelf());
    EXPECT_EQ(camera->GetRenderingPath(), RenderingPath::Forward);
    EXPECT_FALSE(capturer->IsCapturing());
}

TEST_F(ScreenshotCapture, JAloneDoesNothing) {
    Render();
    Press({KeyCode::J});
    engine.Frames(2);
    EXPECT_TRUE(Shots().empty());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_TRUE(canvas->ActiveSelf());
}

// A second request while the first is under way would return to the top-quality settings.
TEST_F(ScreenshotCapture, ASecondRequestDuringACaptureLeavesTheSettingsToRestore) {
    Render();
    capturer->CaptureScreenshot();
    // No frame has run since the first call, so the first capture is still under way here.
    capturer->CaptureScreenshot();
    engine.Frames(3);
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_EQ(camera->GetRenderingPath(), RenderingPath::Forward);
}

// An object listed to hide that was off before the capture stays off after it.
TEST_F(ScreenshotCapture, ListedObjectsGoBackToTheirOwnState) {
    hidden->SetActive(false);
    SceneObject* shown = SceneObject::Create("Shown");
    shown->SetActive(false);
    capturer->gameObjectsToShowOnScreenshot = {shown};
    Render();
    capturer->CaptureScreenshot();
    // Called directly, the capture switches the listed objects inside the call, before a frame has
    // run.
    EXPECT_TRUE(shown->ActiveSelf());
    engine.Frames(3);
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_FALSE(shown->ActiveSelf());
}

// Destroyed mid-way, the capturer still puts the scene back.
TEST_F(ScreenshotCapture, AnAbandonedCaptureRestoresTheScene) {
    Render();
    capturer->CaptureScreenshot();
    // The capturer goes before a frame has let it finish, so the restoring cannot depend on its
    // next update.
    Engine::Destroy(capturer->Owner());
    engine.Frames(3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_TRUE(canvas->ActiveSelf());
    EXPECT_TRUE(hidden->ActiveSelf());
}

}  // namespace
}  // namespace UtilitiesDrawingTests
