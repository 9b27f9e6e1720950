/*
 * Runs the overlay through frames of chosen lengths and reads back the GUI commands of the latest
 * frame. OverlayDrawn sorts those commands into panel, bars, guide lines and text by the order
 * they were drawn in, so it has to be called after the frame in question and with no other GUI on
 * screen. The later tests feed the overlay device statistics, cache counters and a quality
 * adaptation, and compare the text it shows.
 */
#include "quality/PerformanceOverlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/FileSystemCacheManager.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/input/Input.h"
#include "quality/QualityAdaption.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Core::FrameTimeGraph;
using Corvane::Core::PerformanceOverlay;
using Corvane::Core::QualityAdaption;
using Corvane::Core::QualityConfiguration;
using Corvane::Core::ShadersType;
using Engine::GUI;

// The cases below place the change of colour between 16 and 17 ms and between 30 and 34 ms, around
// the guide lines at 16.7 and 33.3 ms.
constexpr Engine::Color kFast{0, 1, 0, 1};
constexpr Engine::Color kSlow{1, 0.92f, 0.016f, 1};
constexpr Engine::Color kSlower{1, 0, 0, 1};

// The overlay's drawing in this frame's commands: its panel, the bars (oldest first), the two
// guide lines and its lines of text, here joined by line breaks.
struct Drawn {
    std::vector<GUI::Command> bars;
    std::vector<GUI::Command> guides;
    std::string text;
    bool any = false;
};

// Splits the frame's commands by kind: textures are sorted out by position afterwards, and
// whatever is not a texture counts as a line of text. The flag is set by a command of either kind,
// so a hidden overlay has to draw nothing to leave it false.
Drawn OverlayDrawn() {
    Drawn drawn;
    std::vector<GUI::Command> textures;
    for (const GUI::Command& command : GUI::Commands()) {
        drawn.any = true;
        if (command.kind == GUI::Command::Kind::Texture)
            textures.push_back(command);
        else
            drawn.text += (drawn.text.empty() ? "" : "\n") + command.text;
    }
    // The panel first, the guides last.
    if (textures.size() >= 3) {
        // Seven bars make ten textures: index 0 is the panel, 1 to 7 are the bars, 8 and 9 the
        // guides. With exactly three textures the list of bars is empty, and with fewer both lists
        // stay empty.
        drawn.bars.assign(textures.begin() + 1, textures.end() - 2);
        drawn.guides.assign(textures.end() - 2, textures.end());
    }
    return drawn;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PerformanceOverlayTest, EachFrameIsABarAsTallAsItsTimeInTheColourOfItsBand) {
    TestSupport::DrivenEngine engine;
    PerformanceOverlay::Create(nullptr, true);
    // The scale is 2 pixels a millisecond, so 17 ms stands 34 pixels high. 80 ms would need 160
    // and is cut to the graph's 100.
    const struct {
        double milliseconds;
        float height;  // of the graph's 100 pixels for 50 ms
        Engine::Color color;
    } frames[] = {
        {5, 10, kFast},    {16, 32, kFast},    {17, 34, kSlow},    {30, 60, kSlow},
        {34, 68, kSlower}, {50, 100, kSlower}, {80, 100, kSlower},
    };
    // Slowed game time leaves the frames as long as they really are.
    Engine::Time::SetTimeScale(0.5f);
    for (const auto& frame : frames)
        engine.Frame(frame.milliseconds / 1000);

    const Drawn drawn = OverlayDrawn();
    const Engine::Rect area = PerformanceOverlay::GraphArea();
    const float bottom = area.y + area.height;
    ASSERT_EQ(drawn.bars.size(), std::size(frames));
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(frames[i].milliseconds);
        // Bars are 2 pixels apart. Of seven, the oldest starts 14 pixels left of the graph's right
        // edge and the newest 2 pixels left of it.
        const Engine::Rect bar = drawn.bars[i].position;
        EXPECT_NEAR(bar.height, frames[i].height, 0.01);
        EXPECT_NEAR(bar.y + bar.height, bottom, 0.01) << "standing on the graph's floor";
        EXPECT_EQ(drawn.bars[i].tint, frames[i].color);
        // The newest frame at the right edge, the older ones to its left.
        EXPECT_NEAR(bar.x, area.x + area.width - 2.0f * static_cast<float>(std::size(frames) - i),
                    0.01);
    }
    ASSERT_EQ(drawn.guides.size(), 2u);
    // At 2 pixels a millisecond the guides lie 33.3 and 66.7 pixels above the floor.
    EXPECT_NEAR(bottom - drawn.guides[0].position.y, 1000.0 / 60 * 2, 0.01) << "60 frames a second";
    EXPECT_NEAR(bottom - drawn.guides[1].position.y, 1000.0 / 30 * 2, 0.01) << "30 frames a second";
    // The seven times add up to 232 ms, and 232 / 7 is 33.1. The 80 ms frame enters the mean and
    // the maximum at full length, though its bar is cut.
    EXPECT_TRUE(Holds(drawn.text, "Frame 80.0 ms, mean 33.1, longest 80.0")) << drawn.text;
}

TEST(PerformanceOverlayTest, TheGraphKeepsTheLast120Frames) {
    TestSupport::DrivenEngine engine;
    auto* overlay = PerformanceOverlay::Create(nullptr, true);
    // Frame n lasts n milliseconds, so a value in the graph tells which frame it came from. Of 130
    // frames the last 120 remain, 11 to 130 ms.
    for (int milliseconds = 1; milliseconds <= 130; ++milliseconds)
        engine.Frame(milliseconds / 1000.0);

    const FrameTimeGraph& graph = overlay->Graph();
    ASSERT_EQ(graph.Count(), FrameTimeGraph::kFrames);
    EXPECT_NEAR(graph.At(0), 11, 1e-3) << "the ten oldest are gone";
    EXPECT_NEAR(graph.Latest(), 130, 1e-3);
    const Drawn drawn = OverlayDrawn();
    ASSERT_EQ(drawn.bars.size(), FrameTimeGraph::kFrames);
    // The oldest frame kept lasted 11 ms, which makes 22 pixels.
    EXPECT_NEAR(drawn.bars.front().position.height, 22, 0.01);
    EXPECT_NEAR(drawn.bars.front().position.x, PerformanceOverlay::GraphArea().x, 0.01)
        << "a full graph starts at its left edge";
    // The mean covers the kept frames only: (11 + 130) / 2 is 70.5, where all 130 frames would
    // give 65.5.
    EXPECT_TRUE(Holds(drawn.text, "Frame 130.0 ms, mean 70.5, longest 130.0")) << drawn.text;
}

TEST(PerformanceOverlayTest, F3ShowsAndHidesItAndShowingStartsTheGraphAfresh) {
    TestSupport::DrivenEngine engine;
    auto* overlay = PerformanceOverlay::Create(nullptr, false);
    engine.Frames(3);
    EXPECT_FALSE(OverlayDrawn().any) << "hidden unless asked for";
    EXPECT_EQ(overlay->Graph().Count(), 0u) << "hidden, it keeps no frames";

    Engine::Input::InjectKeyPress(PerformanceOverlay::kToggleKey);
    engine.Frames(4);
    EXPECT_TRUE(overlay->Shown());
    // The frame that takes the key press is already drawn and counted, so four frames give four
    // bars.
    EXPECT_EQ(OverlayDrawn().bars.size(), 4u);

    Engine::Input::InjectKeyPress(PerformanceOverlay::kToggleKey);
    engine.Frames(3);
    EXPECT_FALSE(overlay->Shown());
    EXPECT_FALSE(OverlayDrawn().any);
    // Hiding keeps the four frames, and neither the frame of the key press nor the two after it
    // add to them. The graph is emptied only when the overlay is shown again.
    EXPECT_EQ(overlay->Graph().Count(), 4u);

    Engine::Input::InjectKeyPress(PerformanceOverlay::kToggleKey);
    engine.Frame();
    // Had showing it kept the earlier frames, there would be five bars here.
    EXPECT_EQ(OverlayDrawn().bars.size(), 1u) << "the frames it did not see are not its own";

    Engine::Input::InjectKeyPress(Engine::KeyCode::F2);
    engine.Frame();
    EXPECT_TRUE(overlay->Shown()) << "another key leaves it";
}

// The renderer's figures, each set to a value of its own so that a figure shown in another's
// place shows. A stand-in for the device: a real frame cannot set each of them at will.
class FixedStatsDevice final : public Engine::GraphicsDevice {
  public:
    std::string Name() const override { return "Fixed statistics"; }
    Engine::RenderStats LastFrameStats() const override { return stats; }
    // Public, so that a test can change the figures between two frames and see whether the overlay
    // reads them again.
    Engine::RenderStats stats;
};

TEST(PerformanceOverlayTest, ShowsEachFigureOfTheDevicesLastFrame) {
    TestSupport::DrivenEngine engine;
    FixedStatsDevice device;
    device.stats.drawCalls = 11;
    // Larger than 32 bits can hold. A count narrowed on its way to the text would show as
    // 705032827.
    device.stats.triangles = 5'000'000'123;
    device.stats.instancedDraws = 13;
    device.stats.batchedRenderers = 14;
    device.stats.visibleRenderers = 15;
    device.stats.culledRenderers = 16;
    // 3 MiB and a half, to be shown with one decimal.
    device.stats.textureBytes = 3 * 1024 * 1024 + 512 * 1024;
    // The integer division comes first: 104857 times 3 is 314571 bytes, just under 0.3 MiB, which
    // the text rounds to 0.3.
    device.stats.meshBytes = 1024 * 1024 / 10 * 3;
    Engine::QualitySettings::SetQualityLevel(2);
    auto* overlay = PerformanceOverlay::Create(&device, true);
    engine.Frame();

    const std::string text = OverlayDrawn().text;
    // Each expected line includes its line break, so extra digits or words after the last figure
    // fail the match as well.
    for (const char* line : {
             "No rung, quality level 2 Medium\n",
             "Draw calls 11, triangles 5000000123\n",
             "Instanced draws 13, batched renderers 14\n",
             "Renderers 15 visible, 16 culled\n",
             "Device memory: textures 3.5 MiB, meshes 0.3 MiB\n",
         }) {
        EXPECT_TRUE(Holds(text, line)) << line << " in\n" << text;
    }
    EXPECT_EQ(overlay->Figures().render.drawCalls, 11);

    device.stats.drawCalls = 2;
    engine.Frame();
    EXPECT_TRUE(Holds(OverlayDrawn().text, "Draw calls 2,")) << "each frame's own";
}

TEST(PerformanceOverlayTest, ShowsTheModelCachesHitsAndMissesOfTheRun) {
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
    Corvane::Core::Cache::FileSystemCacheManager cache((folder / "cache").string(), false, nullptr);
    PerformanceOverlay::Create(nullptr, true);
    engine.Frame();
    // The counters belong to the whole run, and earlier tests may have raised them. The test
    // therefore compares with the values read here and not with zero.
    const auto before = Corvane::Core::Cache::CacheCounters::Run();
    // The store and the two loads together add two hits and one miss.
    cache.StoreFile("model.unity3d", {1, 2, 3});
    cache.LoadData("model.unity3d");
    cache.LoadData("model.unity3d");
    engine.Frame();
    const std::string expected = "Model cache: hits " + std::to_string(before.hits + 2) +
                                 ", misses " + std::to_string(before.misses + 1);
    EXPECT_TRUE(Holds(OverlayDrawn().text, expected)) << OverlayDrawn().text;
}

// Rungs that set distinct quality levels, so that the level shown tells which rung holds.
const std::vector<QualityConfiguration> kStack = {
    {1, Engine::RenderingPath::Forward, ShadersType::Default, Engine::LightRenderMode::Auto},
    {3, Engine::RenderingPath::Forward, ShadersType::Default, Engine::LightRenderMode::Auto},
    {5, Engine::RenderingPath::Forward, ShadersType::Default, Engine::LightRenderMode::Auto},
};

TEST(PerformanceOverlayTest, FollowsTheRungOfEachModelSceneAndOutlivesTheScenes) {
    TestSupport::DrivenEngine engine;
    Engine::SceneManager::RegisterScene("Loader",
                                        [](Engine::Scene scene) { scene.CreateObject("Panel"); });
    Engine::SceneManager::RegisterScene("Model", [](Engine::Scene scene) {
        Engine::SceneObject* container = scene.CreateObject("Container");
        Engine::SceneObject* always = scene.CreateObject("AlwaysActiveObject");
        always->SetParent(container);
        // Starting on rung 1 gives quality level 3. The levels of the three rungs are 1, 3 and 5,
        // so the level on screen identifies the rung.
        always->AddComponent<QualityAdaption>()->InitializeQualityConfiguration(kStack, 1);
    });
    Engine::SceneManager::LoadScene("Loader");
    engine.Frame();
    // Held by a reference that turns false once its object is destroyed, so the checks after each
    // scene change can tell whether the overlay survived.
    Engine::Ref<PerformanceOverlay> overlay = PerformanceOverlay::Create(nullptr, true);
    // No rung uses level 4, so showing it proves that the level comes from the quality settings
    // and not from a rung.
    Engine::QualitySettings::SetQualityLevel(4);
    engine.Frame();
    EXPECT_TRUE(Holds(OverlayDrawn().text, "No rung, quality level 4 Very High\n"))
        << OverlayDrawn().text;

    Engine::SceneManager::LoadScene("Model");
    engine.Frames(2);
    ASSERT_TRUE(overlay) << "kept across the scene change";
    EXPECT_TRUE(Holds(OverlayDrawn().text, "Rung 1 (adapting), quality level 3 "))
        << OverlayDrawn().text;
    EXPECT_EQ(overlay->Figures().rung, 1);

    auto* adaption = Engine::SceneManager::FindObjectOfType<QualityAdaption>();
    ASSERT_NE(adaption, nullptr);
    adaption->InitializeQualityConfiguration(kStack, 2);
    // A disabled adaptation takes no further steps, so its rung is shown as held and no longer as
    // adapting.
    adaption->SetEnabled(false);
    engine.Frame();
    EXPECT_TRUE(Holds(OverlayDrawn().text, "Rung 2 (held), quality level 5 "))
        << OverlayDrawn().text;
    // An adaptation that ends leaves its rung in force.
    Engine::Destroy(adaption);
    engine.Frames(2);
    EXPECT_TRUE(Holds(OverlayDrawn().text, "Rung 2 (held), quality level 5 "))
        << OverlayDrawn().text;

    Engine::SceneManager::LoadScene("Loader");
    engine.Frames(2);
    ASSERT_TRUE(overlay);
    // Leaving the model scene ends the report of a rung but does not reset the quality settings:
    // level 5 from the last rung is still in force.
    EXPECT_TRUE(Holds(OverlayDrawn().text, "No rung, quality level 5 ")) << OverlayDrawn().text;

    Engine::SceneManager::LoadScene("Model");
    engine.Frames(2);
    ASSERT_TRUE(overlay);
    // The new scene's component starts on its own rung 1, so neither rung 2 nor level 5 of the
    // earlier model scene carries over.
    EXPECT_TRUE(Holds(OverlayDrawn().text, "Rung 1 (adapting), quality level 3 "))
        << "the next model scene's own adaptation: " << OverlayDrawn().text;
}

}  // namespace
