/*
 * Checks how the budget for texture memory is chosen and kept. One test follows platform, screen
 * size and density to a device class, another counts the levels to leave out of given chains, and
 * the last runs the whole path from a registered scene through loading and drawing to the skipped
 * levels and the log. Platform, screen and budget are set through static calls and outlive a test,
 * so each test sets those it depends on.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "TestImages.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/MemoryBudget.h"
#include "platform/graphics/Texture2D.h"

namespace GpuTests {
namespace {

using namespace Engine;
using RenderTests::kFill;

TEST(MemoryBudget, TheDeviceClassFollowsThePlatformAndTheScreen) {
    // The inches are the diagonal in pixels over the density: 1080 x 2340 is about 2577 pixels, at
    // 420 dpi 6.1 inches. The step from phone to tablet lies between that and the 6.6 inches of
    // the next row.
    const struct {
        RuntimePlatform platform;
        int width, height;
        float dpi;
        DeviceClass expected;
    } cases[] = {
        {RuntimePlatform::Android, 1080, 2340, 420, DeviceClass::Phone},       // 6.1 in
        {RuntimePlatform::Android, 1080, 2400, 400, DeviceClass::Tablet},      // 6.6 in
        {RuntimePlatform::IPhonePlayer, 1170, 2532, 460, DeviceClass::Phone},  // 6.06 in
        {RuntimePlatform::Android, 2048, 1536, 264, DeviceClass::Tablet},      // 9.7 in
        {RuntimePlatform::Android, 1080, 1920, 0, DeviceClass::Tablet},        // no density: large
        {RuntimePlatform::LinuxPlayer, 1280, 720, 96, DeviceClass::Desktop},
    };
    for (const auto& c : cases) {
        Application::SetPlatform(c.platform);
        Screen::SetSize(c.width, c.height);
        Screen::SetDpi(c.dpi);
        EXPECT_EQ(MemoryBudget::CurrentDeviceClass(), c.expected)
            << c.width << "x" << c.height << " at " << c.dpi;
    }
    EXPECT_LT(MemoryBudget::TextureBudget(DeviceClass::Phone),
              MemoryBudget::TextureBudget(DeviceClass::Tablet));
    EXPECT_LT(MemoryBudget::TextureBudget(DeviceClass::Tablet),
              MemoryBudget::TextureBudget(DeviceClass::Desktop));
}

// Sizes run from the largest level down, and one number of skipped levels holds for all images
// together.
TEST(MemoryBudget, LeavesOutTheFewestLevelsThatFit) {
    using Levels = std::vector<std::vector<size_t>>;
    const struct {
        const char* name;
        Levels images;
        size_t budget;
        int skipped;
    } cases[] = {
        {"fits whole", {{64, 16, 4, 1}, {100}}, 185, 0},
        {"one level less", {{64, 16, 4, 1}}, 21, 1},
        {"two levels less", {{64, 16, 4, 1}}, 20, 2},
        // A single level cannot shrink; the chains shrink further for it.
        {"beside a single level", {{64, 16, 4, 1}, {100}}, 110, 2},
        {"never past the last level", {{64, 16, 4, 1}, {8, 2}}, 0, 3},
        {"nothing to fit", {}, 0, 0},
    };
    // The chain of 85 bytes keeps 21 after one level and 5 after two, so a budget of 21 is just
    // enough and 20 is not. Beside the single level of 100 the totals are 185, 121 and 105, and
    // 110 first admits the last. At budget 0 the count stops at 3, the longest chain's last level,
    // although 1 and 2 bytes remain.
    for (const auto& c : cases)
        EXPECT_EQ(MemoryBudget::LevelsToSkip(c.images, c.budget), c.skipped) << c.name;
}

// A scene whose two textures (level colours red, green, blue...) need more than the budget.
class SceneBudget : public RenderTests::RenderTest {
  protected:
    void TearDown() override {
        // Takes the override back, so that it does not reach later tests.
        MemoryBudget::SetTextureBytes(std::nullopt);
        RenderTest::TearDown();
    }
    void RegisterScene(const std::string& name, int size, int levels = 10) {
        // The images are made when the scene is loaded, not when it is registered. The function
        // captures this fixture, so the scene may only be loaded within the same test.
        SceneManager::RegisterScene(name, [this, size, levels](Scene scene) {
            for (float x : {0.0f, 3.0f}) {
                auto image =
                    RgbaChain(size, levels, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
                auto texture = std::make_shared<Texture2D>("Level colours", image);
                // Point sampling without mip maps leaves a pixel the pure colour of one level, so
                // the colour tells which level was drawn.
                texture->SetFilter(FilterMode::Point);
                texture->SetMipMaps(false);
                auto material = MaterialOf("Mobile/DiffuseX", {1, 1, 1, 1});
                material->SetTexture("_MainTex", texture);
                SceneObject* object = scene.CreateObject("Quad");
                object->GetTransform().SetPosition({x, 0, 0});
                object->AddComponent<MeshFilter>()->SetSharedMesh(Quad(kFill));
                object->AddComponent<MeshRenderer>()->SetSharedMaterials({material});
                images.push_back(image);
            }
        });
    }
    // Shared with the textures, to read the skipped levels after loading. The test clears it
    // between scenes, so that its loops see the newest scene only.
    std::vector<std::shared_ptr<TextureImage>> images;
};

TEST_F(SceneBudget, AScenePastThePhoneBudgetIsDrawnSmallerAndSaysSoOnce) {
    Application::SetPlatform(RuntimePlatform::Android);
    Screen::SetDpi(400);
    // Two 512 x 512 chains of 2.7 MiB together; 1 MiB holds them from their second level on.
    MemoryBudget::SetTextureBytes(size_t{1} << 20);
    // A level of 512 x 512 takes 1 MiB and a whole chain 1.33 MiB; without their first levels the
    // two need 0.67 MiB. One skipped level is therefore enough, hence the half size in the log.
    RegisterScene("Heavy", 512);
    SceneManager::LoadScene("Heavy", LoadSceneMode::Additive);
    const Color drawn = At(Render(), 0.5f, 0.5f);
    EXPECT_TRUE(RenderTests::Near(drawn, {0, 1, 0, 1})) << "the second level is drawn";
    for (const auto& image : images)
        EXPECT_EQ(image->SkippedLevels(), 1);
    // More frames, to show that the line is not logged again.
    engine.Frames(3);
    const std::string line =
        "Textures of Heavy need 2.7 MiB, over the phone budget of 1.0 MiB: drawn at 1/2 size";
    EXPECT_EQ(lines.Count(line), 1u) << lines.All();

    // One that fits is left whole, without a word.
    lines.Clear();
    images.clear();
    RegisterScene("Light", 128);
    SceneManager::LoadScene("Light", LoadSceneMode::Single);
    engine.Frame();
    for (const auto& image : images)
        EXPECT_EQ(image->SkippedLevels(), 0);
    EXPECT_FALSE(lines.Contains("Textures of Light")) << lines.All();

    // Single levels cannot shrink: the scene is drawn as it is, and the log says why.
    images.clear();
    // One level each makes 2 MiB with nothing to leave out, so no level is skipped even over the
    // budget.
    RegisterScene("Flat", 512, 1);
    SceneManager::LoadScene("Flat", LoadSceneMode::Single);
    engine.Frame();
    for (const auto& image : images)
        EXPECT_EQ(image->SkippedLevels(), 0);
    EXPECT_TRUE(
        lines.Contains("Textures of Flat need 2.0 MiB, over the phone budget of 1.0 MiB: "
                       "they have no smaller levels to draw"))
        << lines.All();
}

}  // namespace
}  // namespace GpuTests
