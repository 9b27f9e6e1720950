/*
 * Each test builds a small scene, picks a quality level, renders, and only then reads the device's
 * targets, frame statistics or pixels. Reading after the render matters, because that frame is the
 * one drawn under the chosen level. The parameterised test checks target sizes, samples and shadow
 * map level by level. The others switch levels within one scene, so a difference between two
 * frames comes from the level alone.
 */
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "platform/graphics/Texture2D.h"

namespace RenderTests {
namespace {

using namespace Engine;

struct LevelCase {
    int level;
    int width;  // of the 64-pixel screen at the level's render scale
    bool multisampled;
    bool shadowMap;
};

class QualityLevelTargets : public RenderTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(QualityLevelTargets, FollowTheLevel) {
    Light* sun = AddLight(LightType::Directional, {}, Quaternion::Euler(30, 0, 0), 1);
    // The light asks for shadows at every level, so a missing shadow map can only come from the
    // level.
    sun->SetShadows(LightShadows::Hard);
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1}), {});
    QualitySettings::SetQualityLevel(GetParam().level);
    const FrameImage frame = Render();
    const QualityLevel& level = QualitySettings::Current();

    const RenderTargetInfo targets = device->Targets();
    EXPECT_EQ(targets.screenWidth, kSize);
    EXPECT_EQ(targets.width, GetParam().width);
    // The screen is square, so the one expected width serves for the height too.
    EXPECT_EQ(targets.height, GetParam().width);
    EXPECT_EQ(targets.samples > 0, GetParam().multisampled) << targets.samples;
    EXPECT_EQ(targets.shadowMapSize, GetParam().shadowMap ? level.shadowResolution : 0);
    EXPECT_EQ(targets.textureLimit, level.masterTextureLimit);
    // Whatever the frame's own size, the capture is the screen's.
    EXPECT_EQ(frame.width, kSize);
    EXPECT_EQ(frame.height, kSize);
}

// Levels 0 and 1 render at 32/64 = 0.5 and 48/64 = 0.75 of the screen. The name is built from the
// level number and must be unique, so a level can be listed only once.
INSTANTIATE_TEST_SUITE_P(
    RenderLevels, QualityLevelTargets,
    ::testing::Values(LevelCase{0, 32, false, false}, LevelCase{1, 48, false, false},
                      LevelCase{2, 64, false, true}, LevelCase{3, 64, true, true},
                      LevelCase{6, 64, true, true}),
    [](const auto& info) { return "Level" + std::to_string(info.param.level); });

TEST_F(RenderTest, MultisamplingChangesOnlyWhenExpensiveChangesApply) {
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1}), {});
    QualitySettings::SetQualityLevel(3);
    Render();
    const int samples = device->Targets().samples;
    ASSERT_GT(samples, 0);
    QualitySettings::SetQualityLevel(2, false);  // no anti-aliasing, same render scale
    Render();
    EXPECT_EQ(device->Targets().samples, samples);
    // The level number is unchanged here; only the flag differs, and that must be enough to drop
    // the samples.
    QualitySettings::SetQualityLevel(2, true);
    Render();
    EXPECT_EQ(device->Targets().samples, 0);
}

TEST_F(RenderTest, TheTextureLimitDrawsTexturesSmaller) {
    // A 4x4 red and blue checkerboard, drawn texel for texel by the nearest texel.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // An even x + y is red, so texel (0, 0), at the bottom left, is red and its neighbours
            // are blue.
            const bool red = (x + y) % 2 == 0;
            pixels.insert(pixels.end(), {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255});
        }
    }
    auto texture = std::make_shared<Texture2D>("Checks", 4, 4, std::move(pixels));
    texture->SetFilter(FilterMode::Point);
    texture->SetMipMaps(false);
    auto material = MaterialOf("Mobile/DiffuseX", {1, 1, 1, 1});
    material->SetTexture("_MainTex", texture);
    Place(Quad(kFill), material, {});

    QualitySettings::SetQualityLevel(4);  // full size
    const FrameImage full = Render();
    // At counts from the top left: 0.125 across and 0.875 down is column 0 of the bottom row, red;
    // 0.375 across is column 1, blue.
    EXPECT_TRUE(Near(At(full, 0.125f, 0.875f), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(At(full, 0.375f, 0.875f), {0, 0, 1, 1}));
    QualitySettings::SetQualityLevel(0);  // a quarter each way: one texel, the average
    const FrameImage reduced = Render();
    // Eight red and eight blue texels average to (0.5, 0, 0.5). The three points lie in different
    // columns of the full texture, so an unreduced one could not match at all of them.
    for (float f : {0.125f, 0.375f, 0.625f})
        EXPECT_TRUE(Near(At(reduced, f, 0.5f), {0.5f, 0, 0.5f, 1}, 0.02f)) << f;
}

TEST_F(RenderTest, TheFirstShadowedDirectionalLightCastsShadowsWhenTheLevelHasThem) {
    RenderSettings::SetAmbientLight({0.1f, 0.1f, 0.1f, 1});
    // Shining along +x and +z: the small quad at (-0.3, 0, -0.3) shadows the origin of the
    // large one, seen beside it from the camera.
    Light* sun = AddLight(LightType::Directional, {}, Quaternion::Euler(0, 45, 0), 1);
    sun->SetShadows(LightShadows::Soft);
    auto white = MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1});
    Place(Quad(kFill * 2), white, {0, 0, 0});
    Place(Quad(0.1f), white, {-0.3f, 0, -0.3f});

    QualitySettings::SetQualityLevel(4);
    FrameImage frame = Render();
    const float shadowed = Brightness(At(frame, 0.5f, 0.5f));
    const float lit = Brightness(At(frame, ScreenX(0.3f), 0.5f));
    EXPECT_LT(shadowed, 0.5f);
    // Ambient 0.1 plus cos 45 gives about 0.81 a channel, 2.4 over three; in shadow only 0.3 is
    // left.
    EXPECT_GT(lit, 2.0f);
    EXPECT_GT(device->LastFrameStats().shadowDrawCalls, 0);

    QualitySettings::SetQualityLevel(1);  // no shadows
    frame = Render();
    EXPECT_GT(Brightness(At(frame, 0.5f, 0.5f)), 2.0f);
    EXPECT_EQ(device->LastFrameStats().shadowDrawCalls, 0);
    EXPECT_EQ(device->Targets().shadowMapSize, 0);
}

}  // namespace
}  // namespace RenderTests
