// Instancing, static batches, the culling hierarchy and the shadow map's reuse, drawn by a real
// headless OpenGL context: each is checked against what drawing every renderer on its own gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "RenderFixture.h"
#include "platform/render/CameraProjection.h"
#include "platform/render/Matrix4.h"

namespace RenderTests {
namespace {

using namespace Engine;

constexpr Color kWhite{1, 1, 1, 1};

// The quad with vertices no triangle uses, past the size of a mesh worth batching: drawn the
// plain way, one draw per renderer, as long as each renderer has its own copy.
std::shared_ptr<Mesh> UnbatchableQuad(float h) {
    auto mesh = std::make_shared<Mesh>("Quad");
    std::vector<Vector3> vertices{{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
    std::vector<Vector3> normals(4, {0, 0, -1});
    std::vector<Vector2> uv{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<Vector4> tangents(4, {1, 0, 0, 1});
    vertices.resize(2000, vertices.front());
    normals.resize(2000, normals.front());
    uv.resize(2000, uv.front());
    tangents.resize(2000, tangents.front());
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUv(std::move(uv));
    mesh->SetTangents(std::move(tangents));
    mesh->SetSubMeshes({{0, 1, 2, 0, 2, 3}});
    mesh->RecalculateBounds();
    return mesh;
}

// How each renderer of a scene gets its mesh.
enum class Meshes {
    SharedByAll,         // one mesh: instanced
    OwnSmallCopy,        // a small mesh each: batched
    OwnUnbatchableCopy,  // a large mesh each: drawn one by one
};

// Every channel of every pixel apart by at most `tolerance` levels of 255.
::testing::AssertionResult SameImage(const FrameImage& a, const FrameImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return ::testing::AssertionFailure() << "the frames differ in size";
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        const int d = std::abs(int{a.rgba[i]} - int{b.rgba[i]});
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << at / 4 % static_cast<size_t>(a.width) << ", "
           << at / 4 / static_cast<size_t>(a.width) << " differs by " << worst << "/255";
}

class DrawBatching : public RenderTest {
  protected:
    // A directional light casting shadows and a point light, so that normals, the normal
    // matrix and the shadow pass show.
    void Lights() {
        AddLight(LightType::Directional, {}, Quaternion::Euler(30, 20, 0), 0.8f)
            ->SetShadows(LightShadows::Soft);
        Light* point = AddLight(LightType::Point, {0.2f, 0.1f, -0.4f}, Quaternion::Identity(), 1);
        point->SetRange(2);
        RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
    }
    // Twenty quads, turned and stretched differently, in two materials (one textured).
    std::vector<SceneObject*> Scene(Meshes meshes) {
        auto plain = MaterialOf("Standard", {0.9f, 0.5f, 0.3f, 1});
        auto textured = MaterialOf("Mobile/DiffuseX", kWhite);
        auto texture = std::make_shared<Texture2D>(
            "Checks", 2, 2,
            std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255});
        texture->SetFilter(FilterMode::Point);
        texture->SetMipMaps(false);
        textured->SetTexture("_MainTex", texture);
        auto shared = Quad(0.05f);
        std::vector<SceneObject*> placed;
        for (int i = 0; i < 20; ++i) {
            std::shared_ptr<Mesh> mesh = meshes == Meshes::SharedByAll    ? shared
                                         : meshes == Meshes::OwnSmallCopy ? Quad(0.05f)
                                                                          : UnbatchableQuad(0.05f);
            const Vector3 at{-0.4f + 0.2f * static_cast<float>(i % 5),
                             -0.3f + 0.2f * static_cast<float>(i / 5), 0.1f * (i % 3)};
            SceneObject* object =
                Place(mesh, i % 2 ? plain : textured, at,
                      Quaternion::Euler(10.0f * (i % 4), 15.0f * (i % 3), 7.0f * i));
            object->GetTransform().SetLocalScale({1.0f + 0.3f * (i % 3), 1.0f + 0.2f * (i % 2), 1});
            placed.push_back(object);
        }
        return placed;
    }
};

struct EquivalenceCase {
    const char* name;
    Meshes meshes;
    int tolerance;  // levels of 255
    bool instanced;
    bool batched;
};

class DrawnTheSame : public DrawBatching, public ::testing::WithParamInterface<EquivalenceCase> {};

// Instanced copies read the same matrices from an attribute as single draws read from uniforms:
// the very same arithmetic, so the same pixels. Batches are moved into the world on the CPU, whose
// rounding of a position or normal can differ from the GPU's in the last bit: that may change a
// pixel's shade by one level, never more.
TEST_P(DrawnTheSame, AsEachRendererDrawnOnItsOwn) {
    Lights();
    std::vector<SceneObject*> plain = Scene(Meshes::OwnUnbatchableCopy);
    const FrameImage expected = Render();
    const RenderStats plainStats = device->LastFrameStats();
    ASSERT_EQ(plainStats.instancedDraws, 0);
    ASSERT_EQ(plainStats.batchedRenderers, 0);
    for (SceneObject* object : plain)
        Destroy(object);
    Render();

    Scene(GetParam().meshes);
    Render();  // the plain scene's texture goes from the device at the end of this frame
    const FrameImage drawn = Render();
    const RenderStats stats = device->LastFrameStats();
    EXPECT_EQ(stats.instancedDraws > 0, GetParam().instanced);
    EXPECT_EQ(stats.batchedRenderers, GetParam().batched ? 20 : 0);
    EXPECT_LT(stats.drawCalls, plainStats.drawCalls);
    EXPECT_EQ(stats.visibleRenderers, plainStats.visibleRenderers);
    EXPECT_EQ(stats.triangles, plainStats.triangles);
    EXPECT_LT(stats.shadowDrawCalls, plainStats.shadowDrawCalls);
    // The 2x2 RGBA texture is all the device holds of textures either way.
    EXPECT_EQ(stats.textureBytes, 16u);
    EXPECT_EQ(plainStats.textureBytes, 16u);
    EXPECT_TRUE(SameImage(drawn, expected, GetParam().tolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Render, DrawnTheSame,
    ::testing::Values(EquivalenceCase{"Instanced", Meshes::SharedByAll, 0, true, false},
                      EquivalenceCase{"Batched", Meshes::OwnSmallCopy, 1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawBatching, AMovedMemberLeavesItsBatchAndDrawsWhereItMoved) {
    RenderSettings::SetAmbientLight(kWhite);
    auto red = MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1});
    std::vector<SceneObject*> quads;
    for (int i = 0; i < 4; ++i)
        quads.push_back(Place(Quad(0.05f), red, {-0.3f + 0.2f * static_cast<float>(i), 0.2f, 0}));
    FrameImage frame = Render();
    ASSERT_EQ(device->LastFrameStats().batchedRenderers, 4);
    ASSERT_EQ(device->LastFrameStats().drawCalls, 1);
    // The batch's buffers are what the device holds for the scene (the members' own meshes
    // never go up): every member's four positions, normals, tangents and uv, and six indices.
    EXPECT_EQ(device->LastFrameStats().meshBytes, 4u * (4 * (12 + 12 + 16 + 8) + 6 * 4));
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), ScreenY(0.2f)), {1, 0, 0, 1}));

    quads[0]->GetTransform().SetPosition({-0.3f, -0.3f, 0});
    frame = Render();
    EXPECT_EQ(device->LastFrameStats().batchedRenderers, 3);
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), ScreenY(0.2f)), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), ScreenY(-0.3f)), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f), ScreenY(0.2f)), {1, 0, 0, 1}));

    // Once it keeps still it joins a batch again, where it now stands.
    for (int i = 0; i < 10; ++i)
        frame = Render();
    EXPECT_EQ(device->LastFrameStats().batchedRenderers, 4);
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), ScreenY(0.2f)), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), ScreenY(-0.3f)), {1, 0, 0, 1}));

    // A member whose mesh changes leaves too, and shows the new geometry.
    auto& mesh = *quads[3]->GetComponent<MeshFilter>()->SharedMesh();
    mesh.SetVertices({{-0.1f, -0.1f, 0}, {-0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}, {0.1f, -0.1f, 0}});
    mesh.RecalculateBounds();
    frame = Render();
    EXPECT_EQ(device->LastFrameStats().batchedRenderers, 3);
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f + 0.08f), ScreenY(0.2f)), {1, 0, 0, 1}));
}

// A renderer (not one to batch) switched on and off before the batch's members in scene order
// moves their places in the index every frame; the batch, kept as it is, keeps drawing exactly
// its members.
TEST_F(DrawBatching, ARendererSwitchedOnAndOffLeavesTheBatchDrawingItsMembers) {
    RenderSettings::SetAmbientLight(kWhite);
    SceneObject* blinking = Place(UnbatchableQuad(0.05f),
                                  MaterialOf("Mobile/DiffuseBaseX", {0, 0, 1, 1}), {0, -0.3f, 0});
    auto red = MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1});
    for (int i = 0; i < 4; ++i)
        Place(Quad(0.05f), red, {-0.3f + 0.2f * static_cast<float>(i), 0.2f, 0});
    for (int frame = 0; frame < 6; ++frame) {
        const bool on = frame % 2 == 1;
        blinking->GetComponent<MeshRenderer>()->SetEnabled(on);
        const FrameImage image = Render();
        SCOPED_TRACE(frame);
        EXPECT_EQ(device->LastFrameStats().batchedRenderers, 4);
        EXPECT_EQ(device->LastFrameStats().visibleRenderers, on ? 5 : 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(
                Near(At(image, ScreenX(-0.3f + 0.2f * static_cast<float>(i)), ScreenY(0.2f)),
                     {1, 0, 0, 1}));
        EXPECT_TRUE(Near(At(image, 0.5f, ScreenY(-0.3f)), on ? Color{0, 0, 1, 1} : Color::Black()));
    }
}

// Four quads, each with its own copy of a material (as a quality level's shader replacement
// leaves them): copies of equal contents draw together, a copy that differs draws apart.
struct CopyCase {
    const char* name;
    Meshes meshes;
    void (*differ)(Material&);  // made to the last quad's copy; null: all four equal
    int drawCalls;
    Color last;  // what the last quad shows
};

class MaterialCopies : public DrawBatching, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(MaterialCopies, DrawTogetherWhenTheirContentsAreEqual) {
    RenderSettings::SetAmbientLight(kWhite);
    auto shared = Quad(0.05f);
    auto original = MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1});
    std::vector<std::shared_ptr<Material>> copies;
    for (int i = 0; i < 4; ++i) {
        copies.push_back(std::make_shared<Material>(*original));
        Place(GetParam().meshes == Meshes::SharedByAll ? shared : Quad(0.05f), copies.back(),
              {-0.3f + 0.2f * static_cast<float>(i), 0, 0});
    }
    Render();
    // Changed in place after the first frames: the copy leaves what it was drawn with.
    if (GetParam().differ)
        GetParam().differ(*copies.back());
    const FrameImage frame = Render();
    EXPECT_EQ(device->LastFrameStats().drawCalls, GetParam().drawCalls);
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), 0.5f), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f), 0.5f), GetParam().last));
}

INSTANTIATE_TEST_SUITE_P(
    Render, MaterialCopies,
    ::testing::Values(CopyCase{"EqualInstanced", Meshes::SharedByAll, nullptr, 1, {1, 0, 0, 1}},
                      CopyCase{"EqualBatched", Meshes::OwnSmallCopy, nullptr, 1, {1, 0, 0, 1}},
                      CopyCase{"RecolouredInstanced",
                               Meshes::SharedByAll,
                               [](Material& m) {
                                   m.SetColor({0, 0, 1, 1});
                               },
                               2,
                               {0, 0, 1, 1}},
                      CopyCase{"RecolouredBatched",
                               Meshes::OwnSmallCopy,
                               [](Material& m) {
                                   m.SetColor({0, 0, 1, 1});
                               },
                               2,
                               {0, 0, 1, 1}},
                      CopyCase{"TextureOffsetBatched",
                               Meshes::OwnSmallCopy,
                               [](Material& m) {
                                   m.SetTextureOffset("_MainTex", {0.5f, 0});
                               },
                               2,
                               {1, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CameraPose {
    Vector3 position;
    Vector3 euler;
};

class CulledAsTestedOneByOne : public DrawBatching,
                               public ::testing::WithParamInterface<CameraPose> {};

// What the hierarchy culls is what testing every renderer's box against the view culls, for
// renderers that keep still (in the hierarchy) and those that just moved (tested on their own).
TEST_P(CulledAsTestedOneByOne, WithSomeRenderersMoving) {
    camera->SetFarClipPlane(1000);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-20, 20), size(0.05f, 3);
    auto material = MaterialOf("Mobile/DiffuseBaseX", kWhite);
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 600; ++i) {
        const float s = size(random);
        SceneObject* object = Place(i % 3 ? Quad(s) : UnbatchableQuad(s), material,
                                    {place(random), place(random), place(random)},
                                    Quaternion::Euler(place(random) * 9, place(random) * 9, 0));
        objects.push_back(object);
    }
    camera->GetTransform().SetPosition(GetParam().position);
    camera->GetTransform().SetRotation(
        Quaternion::Euler(GetParam().euler.x, GetParam().euler.y, GetParam().euler.z));
    Render();
    for (int i = 0; i < 600; i += 7)
        objects[static_cast<size_t>(i)]->GetTransform().Translate(
            {place(random), 0, place(random)});
    Render();

    const Transform& eye = camera->GetTransform();
    const Frustum frustum(CameraProjection(*camera, 1, false) *
                          Matrix4::View(eye.Position(), eye.Rotation()));
    int visible = 0;
    for (SceneObject* object : objects)
        visible += frustum.Intersects(object->GetComponent<MeshRenderer>()->WorldBounds()) ? 1 : 0;
    const RenderStats stats = device->LastFrameStats();
    EXPECT_EQ(stats.visibleRenderers, visible);
    EXPECT_EQ(stats.culledRenderers, 600 - visible);
}

INSTANTIATE_TEST_SUITE_P(
    Render, CulledAsTestedOneByOne,
    ::testing::Values(CameraPose{{0, 0, -40}, {0, 0, 0}}, CameraPose{{0, 0, 0}, {0, 0, 0}},
                      CameraPose{{0, 0, 0}, {0, 180, 0}}, CameraPose{{5, 3, -2}, {40, 70, 0}},
                      CameraPose{{-25, 0, 0}, {0, 90, 20}}, CameraPose{{0, 30, 0}, {90, 0, 0}},
                      CameraPose{{60, 0, 60}, {0, 0, 0}}));

TEST_F(DrawBatching, TwoThousandCopiesOfAMeshTakeOneDraw) {
    // Overlapping a little, so that they cover the grid's area without a gap.
    auto mesh = Quad(0.012f);
    auto green = MaterialOf("Mobile/DiffuseBaseX", {0, 1, 0, 1});
    for (int i = 0; i < 2000; ++i)
        Place(mesh, green,
              {-0.5f + 0.02f * static_cast<float>(i % 50),
               -0.4f + 0.02f * static_cast<float>(i / 50), 0});
    const FrameImage frame = Render();
    const RenderStats stats = device->LastFrameStats();
    EXPECT_EQ(stats.visibleRenderers, 2000);
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.instancedDraws, 1);
    EXPECT_EQ(stats.triangles, 4000);
    // The first copy and the last both drawn, in their places (mostly covering the pixel their
    // middle falls in: the grid's edge may cut it), and nothing past them.
    EXPECT_GT(At(frame, ScreenX(-0.5f), ScreenY(-0.4f)).g, 0.5f);
    EXPECT_GT(At(frame, ScreenX(0.48f), ScreenY(0.38f)).g, 0.5f);
    EXPECT_TRUE(Near(At(frame, ScreenX(0.54f), ScreenY(0.44f)), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.54f), ScreenY(-0.44f)), Color::Black()));
}

class ShadowMapReuse : public DrawBatching {
  public:
    using DrawBatching::MaterialOf;
    using DrawBatching::Place;
    using DrawBatching::Quad;
    Light* sun = nullptr;
    SceneObject* caster = nullptr;

  protected:
    void SetUp() override {
        DrawBatching::SetUp();
        if (IsSkipped())
            return;
        RenderSettings::SetAmbientLight({0.1f, 0.1f, 0.1f, 1});
        sun = AddLight(LightType::Directional, {}, Quaternion::Euler(0, 45, 0), 1);
        sun->SetShadows(LightShadows::Hard);
        auto white = MaterialOf("Mobile/DiffuseBaseX", kWhite);
        Place(Quad(kFill * 2), white, {0, 0, 0});
        caster = Place(Quad(0.1f), white, {-0.3f, 0, -0.3f});
        Render();
    }
};

TEST_F(ShadowMapReuse, ServesWhileNothingMovedAndIsRedrawnWhenACasterMoves) {
    const FrameImage first = Render();
    RenderStats stats = device->LastFrameStats();
    EXPECT_TRUE(stats.shadowMapReused);
    EXPECT_EQ(stats.shadowDrawCalls, 0);
    EXPECT_LT(Brightness(At(first, 0.5f, 0.5f)), 0.5f);
    EXPECT_TRUE(SameImage(Render(), first, 0));

    // Moved up: its shadow moves up with it, off the middle.
    caster->GetTransform().SetPosition({-0.3f, 0.3f, -0.3f});
    const FrameImage moved = Render();
    stats = device->LastFrameStats();
    EXPECT_FALSE(stats.shadowMapReused);
    EXPECT_GT(stats.shadowDrawCalls, 0);
    EXPECT_GT(Brightness(At(moved, 0.5f, 0.5f)), 0.7f);
    EXPECT_LT(Brightness(At(moved, 0.5f, ScreenY(0.3f))), 0.5f);
}

struct ShadowChange {
    const char* name;
    void (*change)(ShadowMapReuse&);
};

class ShadowMapRedrawn : public ShadowMapReuse,
                         public ::testing::WithParamInterface<ShadowChange> {};

TEST_P(ShadowMapRedrawn, WhenWhatItShowsChanged) {
    Render();
    ASSERT_TRUE(device->LastFrameStats().shadowMapReused);
    GetParam().change(*this);
    Render();
    EXPECT_FALSE(device->LastFrameStats().shadowMapReused);
    EXPECT_GT(device->LastFrameStats().shadowDrawCalls, 0);
    Render();
    EXPECT_TRUE(device->LastFrameStats().shadowMapReused);
}

INSTANTIATE_TEST_SUITE_P(
    Render, ShadowMapRedrawn,
    ::testing::Values(
        ShadowChange{"LightTurned",
                     [](ShadowMapReuse& t) {
                         t.sun->GetTransform().SetRotation(Quaternion::Euler(10, 45, 0));
                     }},
        ShadowChange{"CasterStopsCasting",
                     [](ShadowMapReuse& t) {
                         t.caster->GetComponent<MeshRenderer>()->SetCastShadows(false);
                     }},
        ShadowChange{"CasterAdded",
                     [](ShadowMapReuse& t) {
                         t.Place(t.Quad(0.1f), t.MaterialOf("Mobile/DiffuseBaseX", kWhite),
                                 {0.3f, 0, -0.3f});
                     }},
        ShadowChange{"CasterRemoved", [](ShadowMapReuse& t) { Destroy(t.caster); }},
        ShadowChange{"ResolutionChanged",
                     [](ShadowMapReuse&) { QualitySettings::SetQualityLevel(3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each way a frame reaches the output: scaled up from a smaller frame, drawn straight into it,
// and resolved from its samples straight into it. Each frame shows only what it drew.
class FrameToOutput : public DrawBatching, public ::testing::WithParamInterface<int> {};

TEST_P(FrameToOutput, ShowsTheFrameJustDrawn) {
    QualitySettings::SetQualityLevel(GetParam());
    RenderSettings::SetAmbientLight(kWhite);
    SceneObject* quad =
        Place(Quad(0.15f), MaterialOf("Mobile/DiffuseBaseX", {0, 1, 0, 1}), {-0.3f, 0, 0});
    FrameImage frame = Render();
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), 0.5f), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f), 0.5f), Color::Black()));
    quad->GetTransform().SetPosition({0.3f, 0, 0});
    frame = Render();
    EXPECT_TRUE(Near(At(frame, ScreenX(-0.3f), 0.5f), Color::Black()));
    EXPECT_TRUE(Near(At(frame, ScreenX(0.3f), 0.5f), {0, 1, 0, 1}));
    EXPECT_EQ(frame.width, kSize);
}

INSTANTIATE_TEST_SUITE_P(Render, FrameToOutput, ::testing::Values(1, 2, 4));

}  // namespace
}  // namespace RenderTests
