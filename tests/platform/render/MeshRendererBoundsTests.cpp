// A renderer's world box, which culling asks for every frame and which is kept between changes,
// follows every change of what it is made of. No drawing: the box is worked out on the CPU.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "support/DrivenEngine.h"

namespace RenderTests {
namespace {

using namespace Engine;

// Bits 0, 1 and 2 of the corner number pick the sign of x, y and z, so corner 5 (binary 101) lies
// at +half, -half, +half from the center. The single triangle uses corners 0 to 2, which are flat
// in z; the box still gets its full depth because the bounds are taken over all eight vertices.
std::shared_ptr<Mesh> Cube(Vector3 center, float half) {
    auto mesh = std::make_shared<Mesh>("Cube");
    std::vector<Vector3> corners;
    for (int corner = 0; corner < 8; ++corner)
        corners.push_back(center + Vector3(corner & 1 ? half : -half, corner & 2 ? half : -half,
                                           corner & 4 ? half : -half));
    mesh->SetVertices(std::move(corners));
    mesh->SetSubMeshes({{0, 1, 2}});
    mesh->RecalculateBounds();
    return mesh;
}

// A unit cube drawn by "Box", under "Parent".
struct Scene {
    SceneObject* parent;
    SceneObject* box;
    MeshRenderer* renderer;
    MeshFilter* filter;
};

// The change is applied between two readings of the box; expected is the second reading, as a
// center and half sizes.
struct BoundsCase {
    std::string name;
    std::function<void(Scene&)> change;
    Bounds expected;
};

// GoogleTest finds this by its name and parameter type, and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const BoundsCase& c, std::ostream* out) {
    *out << c.name;
}

class RendererBounds : public ::testing::TestWithParam<BoundsCase> {
  protected:
    TestSupport::DrivenEngine engine;
};

TEST_P(RendererBounds, FollowWhatChangedSinceTheyWereLastAskedFor) {
    Scene scene{};
    scene.parent = SceneObject::Create("Parent");
    scene.box = SceneObject::Create("Box", scene.parent);
    scene.filter = scene.box->AddComponent<MeshFilter>();
    scene.filter->SetSharedMesh(Cube({0, 0, 0}, 0.5f));
    scene.renderer = scene.box->AddComponent<MeshRenderer>();
    // This first reading has to come before the change: it gives the renderer a box to keep, so a
    // change that fails to refresh it shows up as the old box below.
    const Bounds first = scene.renderer->WorldBounds();
    ASSERT_EQ(first.center, Vector3(0, 0, 0));
    ASSERT_EQ(first.extents, Vector3(0.5f, 0.5f, 0.5f));

    GetParam().change(scene);

    const Bounds now = scene.renderer->WorldBounds();
    const Bounds& expected = GetParam().expected;
    for (auto [got, want] :
         {std::pair{now.center, expected.center}, std::pair{now.extents, expected.extents}}) {
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
    }
}

// Each case starts from a new scene and a new cube, so an edit to the mesh can't leak into the
// next one. For the turned cube, the half size along x and z becomes 0.5 * cos 45 + 0.5 * sin 45 =
// 0.7071, while y keeps 0.5.
INSTANTIATE_TEST_SUITE_P(
    Changes, RendererBounds,
    ::testing::Values(
        BoundsCase{"Nothing", [](Scene&) {}, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}},
        BoundsCase{"ObjectMoved",
                   [](Scene& s) {
                       s.box->GetTransform().SetLocalPosition({1, 0, 0});
                   },
                   {{1, 0, 0}, {0.5f, 0.5f, 0.5f}}},
        BoundsCase{"ParentMoved",
                   [](Scene& s) {
                       s.parent->GetTransform().SetPosition({0, 5, 0});
                   },
                   {{0, 5, 0}, {0.5f, 0.5f, 0.5f}}},
        BoundsCase{"ParentScaled",
                   [](Scene& s) {
                       // Half sizes scale per axis: 0.5 * 2 = 1, 0.5 * 1 = 0.5, 0.5 * 3 = 1.5.
                       s.parent->GetTransform().SetLocalScale({2, 1, 3});
                   },
                   {{0, 0, 0}, {1, 0.5f, 1.5f}}},
        BoundsCase{
            "ObjectTurned",
            [](Scene& s) { s.box->GetTransform().SetLocalRotation(Quaternion::Euler(0, 45, 0)); },
            {{0, 0, 0}, {0.70710678f, 0.5f, 0.70710678f}}},
        BoundsCase{"ObjectGivenAnotherParent",
                   [](Scene& s) {
                       SceneObject* other = SceneObject::Create("Other");
                       other->GetTransform().SetPosition({0, 0, -7});
                       // With false the box keeps its local position of zero and so lands at the
                       // new parent's -7; keeping its world position would leave it at the origin.
                       s.box->SetParent(other, false);
                   },
                   {{0, 0, -7}, {0.5f, 0.5f, 0.5f}}},
        BoundsCase{"MeshBoundsSetWithoutItsGeometry",
                   [](Scene& s) {
                       // The vertices still span 0.5 each way, so the expected box can only come
                       // from the bounds set here.
                       s.filter->SharedMesh()->SetBounds({{0, 1, 0}, {1, 1, 1}});
                   },
                   {{0, 1, 0}, {1, 1, 1}}},
        BoundsCase{"MeshEditedAndItsBoundsRecalculated",
                   [](Scene& s) {
                       const std::shared_ptr<Mesh> bigger = Cube({0, 0, 2}, 1);
                       Mesh& mesh = *s.filter->SharedMesh();
                       // The filter keeps pointing at the same mesh, so only the mesh's contents
                       // tell of the change. The bounds are recalculated after the vertices are
                       // in, as they are computed from them.
                       mesh.SetVertices({bigger->Vertices().begin(), bigger->Vertices().end()});
                       mesh.RecalculateBounds();
                   },
                   {{0, 0, 2}, {1, 1, 1}}},
        BoundsCase{"AnotherMesh",
                   [](Scene& s) {
                       s.filter->SetSharedMesh(Cube({3, 0, 0}, 2));
                   },
                   {{3, 0, 0}, {2, 2, 2}}},
        BoundsCase{"NoMesh",
                   [](Scene& s) {
                       // Without a mesh the box is a point at the object's position; moving the
                       // object away from the origin tells that apart from a box that is merely
                       // zeroed.
                       s.box->GetTransform().SetPosition({4, 4, 4});
                       s.filter->SetSharedMesh(nullptr);
                   },
                   {{4, 4, 4}, {0, 0, 0}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace RenderTests
