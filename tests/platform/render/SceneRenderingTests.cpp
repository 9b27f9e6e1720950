#include <gtest/gtest.h>

#include <cmath>

#include "RenderFixture.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/Texture2D.h"

namespace RenderTests {
namespace {

using namespace Engine;

// Bottom row red, green; top row blue, white (rows run from the bottom up).
std::shared_ptr<Texture2D> Quadrants() {
    auto texture = std::make_shared<Texture2D>(
        "Quadrants", 2, 2,
        std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    texture->SetFilter(FilterMode::Point);
    texture->SetMipMaps(false);
    return texture;
}

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

TEST_F(RenderTest, AQuadUnderFlatAmbientShowsItsColourAndNothingElse) {
    const Color color{0.2f, 0.6f, 0.4f, 1};
    Place(Quad(kFill / 2), MaterialOf("Mobile/DiffuseBaseX", color), {0, 0, 0});
    const FrameImage frame = Render();

    ASSERT_EQ(frame.width, kSize);
    ASSERT_EQ(frame.height, kSize);
    EXPECT_EQ(device->Name(), SystemInfo::GraphicsDeviceName());
    EXPECT_NE(device->Name().find("llvmpipe"), std::string::npos) << device->Name();
    // The quad covers the middle half of the frame on each axis.
    for (float f : {0.3f, 0.5f, 0.7f})
        EXPECT_TRUE(Near(At(frame, f, f), color)) << f;
    for (float f : {0.1f, 0.9f})
        EXPECT_TRUE(Near(At(frame, f, 0.5f), Color::Black())) << f;
    EXPECT_EQ(device->LastFrameStats().drawCalls, 1);
}

// Every registered shader builds its program and draws a lit quad.
TEST_F(RenderTest, EveryRegisteredShaderDraws) {
    AddLight(LightType::Directional, {}, Quaternion::Identity(), 1);
    RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
    for (const auto& shader : Shader::All()) {
        SCOPED_TRACE(shader->Name());
        SceneObject* object = Place(Quad(kFill), MaterialOf(shader->Name(), {1, 1, 1, 1}), {});
        const Color middle = At(Render(), 0.5f, 0.5f);
        EXPECT_GT(Brightness(middle), 0.6f);
        Destroy(object);
    }
    EXPECT_FALSE(lines.Contains("OpenGL reported error")) << lines.All();
}

struct TextureCase {
    const char* name;
    Vector2 scale;
    Vector2 offset;
    // Fractions of the frame from the top left and the colour expected there.
    std::vector<std::tuple<float, float, Color>> expected;
};

class TexturedQuad : public RenderTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TexturedQuad, ShowsTheTexelsItsUvReach) {
    auto material = MaterialOf("Mobile/DiffuseX", kWhite);
    material->SetTexture("_MainTex", Quadrants());
    material->SetTextureScale("_MainTex", GetParam().scale);
    material->SetTextureOffset("_MainTex", GetParam().offset);
    Place(Quad(kFill), material, {});
    const FrameImage frame = Render();
    for (const auto& [fx, fy, color] : GetParam().expected)
        EXPECT_TRUE(Near(At(frame, fx, fy), color)) << "at " << fx << ", " << fy;
}

INSTANTIATE_TEST_SUITE_P(
    Render, TexturedQuad,
    ::testing::Values(TextureCase{"Plain",
                                  {1, 1},
                                  {0, 0},
                                  {{0.25f, 0.75f, kRed},
                                   {0.75f, 0.75f, kGreen},
                                   {0.25f, 0.25f, kBlue},
                                   {0.75f, 0.25f, kWhite}}},
                      // Tiled twice: each quarter of the frame holds the whole texture.
                      TextureCase{"Tiled",
                                  {2, 2},
                                  {0, 0},
                                  {{0.125f, 0.875f, kRed},
                                   {0.375f, 0.875f, kGreen},
                                   {0.125f, 0.625f, kBlue},
                                   {0.625f, 0.875f, kRed},
                                   {0.875f, 0.125f, kWhite}}},
                      // Shifted half a texture across: the left half shows the right column.
                      TextureCase{
                          "Offset",
                          {1, 1},
                          {0.5f, 0},
                          {{0.25f, 0.75f, kGreen}, {0.75f, 0.75f, kRed}, {0.25f, 0.25f, kWhite}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LightingCase {
    const char* name;
    RenderingPath path;
    LightRenderMode mode;
    int pixelLights;
    int vertexLights;
};

class DirectionalLight : public RenderTest, public ::testing::WithParamInterface<LightingCase> {};

// Two faces turned 45 degrees either way; the light shines along +x, so the left face (normal
// towards -x) gets cos 45 of it and the right face none.
TEST_P(DirectionalLight, BrightensTheFaceTurnedTowardsItOnly) {
    camera->SetRenderingPath(GetParam().path);
    const float ambient = 0.2f;
    RenderSettings::SetAmbientLight({ambient, ambient, ambient, 1});
    Light* light = AddLight(LightType::Directional, {}, Quaternion::Euler(0, 90, 0), 0.8f);
    light->SetRenderMode(GetParam().mode);
    const Color color{0.5f, 1.0f, 0.25f, 1};
    auto material = MaterialOf("Mobile/DiffuseBaseX", color);
    Place(Quad(0.2f), material, {-0.3f, 0, 0}, Quaternion::Euler(0, 45, 0));
    Place(Quad(0.2f), material, {0.3f, 0, 0}, Quaternion::Euler(0, -45, 0));
    const FrameImage frame = Render();

    const float lit = ambient + 0.8f * std::sqrt(0.5f);
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), 0.5f),
                     {color.r * lit, color.g * lit, color.b * lit, 1}, 0.02f));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f), 0.5f),
                     {color.r * ambient, color.g * ambient, color.b * ambient, 1}, 0.02f));
    EXPECT_EQ(device->LastFrameStats().pixelLights, GetParam().pixelLights);
    EXPECT_EQ(device->LastFrameStats().vertexLights, GetParam().vertexLights);
}

INSTANTIATE_TEST_SUITE_P(
    Render, DirectionalLight,
    ::testing::Values(
        LightingCase{"ForwardAuto", RenderingPath::Forward, LightRenderMode::Auto, 1, 0},
        LightingCase{"ForwardForceVertex", RenderingPath::Forward, LightRenderMode::ForceVertex, 0,
                     1},
        LightingCase{"DeferredForcePixel", RenderingPath::DeferredShading,
                     LightRenderMode::ForcePixel, 1, 0},
        LightingCase{"VertexLitPath", RenderingPath::VertexLit, LightRenderMode::ForcePixel, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, AutomaticLightsBeyondThePixelLightCountGoPerVertexDimmestFirst) {
    QualitySettings::SetQualityLevel(2);  // one pixel light
    AddLight(LightType::Point, {0, 0, -0.5f}, Quaternion::Identity(), 0.5f);
    Light* bright = AddLight(LightType::Point, {0, 0, -0.5f}, Quaternion::Identity(), 2);
    AddLight(LightType::Point, {0, 0, -0.5f}, Quaternion::Identity(), 1)
        ->SetRenderMode(LightRenderMode::ForcePixel);
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseX", kWhite), {});
    Render();
    // The forced light takes the one slot, so even the brightest automatic one goes per vertex.
    EXPECT_EQ(device->LastFrameStats().pixelLights, 1);
    EXPECT_EQ(device->LastFrameStats().vertexLights, 2);
    bright->SetRenderMode(LightRenderMode::ForcePixel);
    Render();
    EXPECT_EQ(device->LastFrameStats().pixelLights, 2);
    EXPECT_EQ(device->LastFrameStats().vertexLights, 1);
}

TEST_F(RenderTest, APointLightFallsOffWithDistanceAndEndsAtItsRange) {
    const float ambient = 0.1f;
    RenderSettings::SetAmbientLight({ambient, ambient, ambient, 1});
    Light* light = AddLight(LightType::Point, {-0.3f, 0, -0.2f}, Quaternion::Identity(), 1);
    light->SetRange(0.7f);
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseX", kWhite), {});
    const FrameImage frame = Render();

    const float nearest = Brightness(At(frame, ScreenX(-0.3f), 0.5f));
    const float middle = Brightness(At(frame, ScreenX(0.0f), 0.5f));
    const float farther = Brightness(At(frame, ScreenX(0.2f), 0.5f));
    EXPECT_GT(nearest, middle + 0.1f);
    EXPECT_GT(middle, farther + 0.1f);
    // Out of range (0.82 away) only the ambient light is left.
    EXPECT_TRUE(Near(At(frame, ScreenX(0.5f), 0.5f), {ambient, ambient, ambient, 1}));
}

TEST_F(RenderTest, ASpotLightLightsInsideItsConeOnly) {
    const float ambient = 0.1f;
    RenderSettings::SetAmbientLight({ambient, ambient, ambient, 1});
    Light* light = AddLight(LightType::Spot, {0, 0, -0.5f}, Quaternion::Identity(), 1);
    light->SetSpotAngle(30);  // about 0.13 across on the quad
    light->SetRange(5);
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseX", kWhite), {});
    const FrameImage frame = Render();
    EXPECT_GT(Brightness(At(frame, 0.5f, 0.5f)), 3 * ambient + 1.5f);
    EXPECT_TRUE(Near(At(frame, ScreenX(0.35f), 0.5f), {ambient, ambient, ambient, 1}));
}

struct BlendCase {
    const char* name;
    const char* shader;
    float mode;  // "_Mode" for the standard shaders
};

class BlendedMaterial : public RenderTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendedMaterial, BlendsOverWhatIsBehind) {
    auto glass = MaterialOf(GetParam().shader, {0, 0, 1, 0.5f});
    glass->SetFloat("_Mode", GetParam().mode);
    // First in scene order, yet it must be drawn after the opaque quad behind it.
    Place(Quad(kFill / 2), glass, {});
    Place(Quad(2 * kFill), MaterialOf("Mobile/DiffuseBaseX", kRed),
          {0, 0, 1});  // fills the frame two units away
    const FrameImage frame = Render();
    // The standard shaders add a little ambient reflection.
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.5f), {0.5f, 0, 0.5f, 1}, 0.06f));
    EXPECT_TRUE(Near(At(frame, 0.1f, 0.5f), kRed));
}

INSTANTIATE_TEST_SUITE_P(Render, BlendedMaterial,
                         ::testing::Values(BlendCase{"AppTransparent",
                                                     "Mobile/DiffuseBaseTransparentX", 0},
                                           BlendCase{"StandardFade", "Standard", 2},
                                           BlendCase{"StandardTransparent", "Standard", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, BlendedQuadsAreDrawnBackToFront) {
    // The nearer quad is made first; drawn in that order the farther one would end on top.
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseTransparentX", {0, 0, 1, 0.5f}), {});
    Place(Quad(kFill), MaterialOf("Mobile/DiffuseBaseTransparentX", {0, 1, 0, 0.5f}), {0, 0, 0.5f});
    const FrameImage frame = Render();
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.5f), {0, 0.25f, 0.5f, 1}, 0.02f));
}

TEST_F(RenderTest, CutOutDiscardsWhatIsBelowTheCutOff) {
    Place(Quad(2 * kFill), MaterialOf("Mobile/DiffuseBaseX", kRed), {0, 0, 1});
    // Left column transparent, right column opaque.
    auto texture = std::make_shared<Texture2D>(
        "Half", 2, 1, std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 255});
    texture->SetFilter(FilterMode::Point);
    texture->SetMipMaps(false);
    auto leaf = MaterialOf("Standard", kWhite);
    leaf->SetFloat("_Mode", 1);
    leaf->SetFloat("_Cutoff", 0.5f);
    leaf->SetTexture("_MainTex", texture);
    Place(Quad(kFill), leaf, {});
    const FrameImage frame = Render();
    EXPECT_TRUE(Near(At(frame, 0.25f, 0.5f), kRed));  // the quad behind shows through
    EXPECT_GT(At(frame, 0.75f, 0.5f).g, 0.9f);        // the cut-out quad itself
}

TEST_F(RenderTest, CullsWhatIsOutsideTheViewAndGroupsDrawsByMaterial) {
    auto mesh = Quad(0.1f);
    auto red = MaterialOf("Mobile/DiffuseBaseX", kRed);
    auto blue = MaterialOf("Mobile/DiffuseBaseX", kBlue);
    // Alternating materials in scene order.
    Place(mesh, red, {-0.3f, 0, 0});
    Place(mesh, blue, {-0.1f, 0, 0});
    Place(mesh, red, {0.1f, 0, 0});
    Place(mesh, blue, {0.3f, 0, 0});
    Place(mesh, red, {0, 0, -3});  // behind the camera
    Place(mesh, red, {5, 0, 0});   // far off to the side
    const FrameImage frame = Render();

    const RenderStats stats = device->LastFrameStats();
    EXPECT_EQ(stats.visibleRenderers, 4);
    EXPECT_EQ(stats.culledRenderers, 2);
    // The two copies of the mesh in each material are drawn together.
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.instancedDraws, 2);
    EXPECT_EQ(stats.materialBatches, 2);
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), 0.5f), kRed));
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.1f), 0.5f), kBlue));
}

TEST_F(RenderTest, AChangedMeshIsUploadedAgain) {
    auto mesh = Quad(kFill);
    Place(mesh, MaterialOf("Mobile/DiffuseBaseX", kGreen), {});
    EXPECT_TRUE(Near(At(Render(), 0.1f, 0.1f), kGreen));
    const float h = kFill / 2;
    mesh->SetVertices({{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}});
    mesh->RecalculateBounds();
    const FrameImage frame = Render();
    EXPECT_TRUE(Near(At(frame, 0.1f, 0.1f), Color::Black()));
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.5f), kGreen));
}

TEST_F(RenderTest, CamerasDrawInOrderOfDepth) {
    Place(Quad(kFill / 2), MaterialOf("Mobile/DiffuseBaseX", kBlue), {});
    camera->SetDepth(1);
    // A second camera, shallower, looking away from the quad: drawn first, its background stays
    // where the main camera draws nothing (later cameras clear only depth).
    SceneObject* other = SceneObject::Create("Other camera");
    other->GetTransform().SetPosition({0, 0, -1});
    other->GetTransform().SetRotation(Quaternion::Euler(0, 180, 0));
    other->AddComponent<Camera>()->SetBackgroundColor(kRed);
    const FrameImage frame = Render();
    EXPECT_EQ(device->LastFrameStats().cameras, 2);
    EXPECT_TRUE(Near(At(frame, 0.5f, 0.5f), kBlue));
    EXPECT_TRUE(Near(At(frame, 0.05f, 0.05f), kRed));
}

// One texel of a colour, as a surface map.
std::shared_ptr<Texture2D> Texel(uint8_t r, uint8_t g, uint8_t b) {
    return std::make_shared<Texture2D>("Texel", 1, 1, std::vector<uint8_t>{r, g, b, 255});
}

// The surface maps of the physically based shaders, each against the same quad without it.
struct SurfaceMapCase {
    const char* name;
    void (*apply)(Material&);
    bool brighter;  // the map makes the quad brighter, else darker
};

class SurfaceMap : public RenderTest, public ::testing::WithParamInterface<SurfaceMapCase> {};

TEST_P(SurfaceMap, ChangesHowTheQuadIsLit) {
    RenderSettings::SetAmbientLight({0.5f, 0.5f, 0.5f, 1});
    AddLight(LightType::Directional, {}, Quaternion::Identity(), 1);
    auto plain = MaterialOf("Standard", {0.5f, 0.5f, 0.5f, 1});
    plain->SetFloat("_Metallic", 1);
    plain->SetFloat("_Glossiness", 0.2f);
    SceneObject* object = Place(Quad(kFill), plain, {});
    const float without = Brightness(At(Render(), 0.5f, 0.5f));
    Destroy(object);

    auto mapped = std::make_shared<Material>(*plain);
    GetParam().apply(*mapped);
    Place(Quad(kFill), mapped, {});
    const float with = Brightness(At(Render(), 0.5f, 0.5f));
    if (GetParam().brighter)
        EXPECT_GT(with, without + 0.05f);
    else
        EXPECT_LT(with, without - 0.05f);
    EXPECT_FALSE(lines.Contains("OpenGL reported error")) << lines.All();
}

INSTANTIATE_TEST_SUITE_P(
    Maps, SurfaceMap,
    ::testing::Values(
        // Blue 0: not metallic after all, so the diffuse colour shows.
        SurfaceMapCase{"MetallicMapOff",
                       [](Material& m) { m.SetTexture("_MetallicGlossMap", Texel(0, 255, 0)); },
                       true},
        SurfaceMapCase{"OccludedAmbient",
                       [](Material& m) { m.SetTexture("_OcclusionMap", Texel(0, 0, 0)); }, false},
        SurfaceMapCase{"Glowing",
                       [](Material& m) {
                           m.SetColor("_EmissionColor", {1, 1, 1, 1});
                           m.SetTexture("_EmissionMap", Texel(255, 255, 255));
                       },
                       true}),
    [](const ::testing::TestParamInfo<SurfaceMapCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace RenderTests
