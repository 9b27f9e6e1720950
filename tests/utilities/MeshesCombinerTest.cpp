/*
 * Runs the mesh merge on a small model and checks the merged geometry, the material drawn and what
 * becomes of the source objects. The fixture builds the objects and meshes but joins nothing; a
 * test attaches meshes with Show, calls the merge on the root and reads the result back through
 * Merged. The quad's four vertices come before the triangle's three in the merged mesh, and the
 * index checks depend on that order. The failure tests also compare the state of the sources and
 * of the root after the exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "support/DrivenEngine.h"
#include "utilities/MeshesCombiner.h"
#include "utilities/SceneObjectExstensions.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::MeshesCombiner;
using Engine::SceneObject;
using Engine::Vector3;

// Compares with a tolerance because the quarter turn goes through a float quaternion, whose
// results are rarely exact zeros and ones. The label is printed on failure, since the three checks
// look alike in the log.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// A model root at the origin with two parts: a quad of two sub-meshes (one triangle each) on a
// turned, stretched child, and a triangle on a moved one.
class Combining : public ::testing::Test {
  protected:
    Combining() {
        quad->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        quad->SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
        // Both sub-meshes use vertices 0 and 2, so the merge has to join index lists over four
        // shared vertices instead of copying three vertices for each triangle.
        quad->SetSubMeshes({{0, 1, 2}, {0, 2, 3}});
        quad->RecalculateBounds();
        // This mesh is given no normals while the quad has them; the merge test relies on the
        // difference to see how a gap in the normals is filled.
        triangle->SetVertices({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        triangle->SetSubMeshes({{0, 1, 2}});
        triangle->RecalculateBounds();

        turned->GetTransform().SetLocalPosition({1, 2, 3});
        turned->GetTransform().SetLocalRotation(Engine::Quaternion::Euler(0, 90, 0));
        turned->GetTransform().SetLocalScale({2, 1, 1});
        moved->GetTransform().SetLocalPosition({-1, 0, 0});
    }

    // Passes the mesh on unchecked, so a null mesh gives an object with a filter and a renderer
    // but nothing to draw, which the NoMesh case uses.
    static Engine::MeshRenderer* Show(SceneObject* object, std::shared_ptr<Engine::Mesh> mesh,
                                      std::shared_ptr<Engine::Material> material) {
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(std::move(mesh));
        auto* renderer = object->AddComponent<Engine::MeshRenderer>();
        renderer->SetSharedMaterials({std::move(material)});
        return renderer;
    }
    std::shared_ptr<Engine::Material> NewMaterial(const std::string& name) {
        return std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), name);
    }
    // Dereferences both the filter and its mesh without a check, so call it just where a merge is
    // expected to have put them on the object.
    const Engine::Mesh& Merged(SceneObject* object) {
        return *object->GetComponent<Engine::MeshFilter>()->SharedMesh();
    }

    // Members are built in the order written: the engine stands before the material and scene
    // objects made below, and is torn down after the members that follow it. The root must
    // likewise precede the two children that name it as parent.
    TestSupport::DrivenEngine engine;
    std::shared_ptr<Engine::Mesh> quad = std::make_shared<Engine::Mesh>("quad");
    std::shared_ptr<Engine::Mesh> triangle = std::make_shared<Engine::Mesh>("triangle");
    std::shared_ptr<Engine::Material> stone = NewMaterial("stone");
    SceneObject* root = SceneObject::Create("Model");
    SceneObject* turned = SceneObject::Create("Turned", root);
    SceneObject* moved = SceneObject::Create("Moved", root);
};

TEST_F(Combining, MergesIntoWorldCoordinatesKeepingEveryTriangle) {
    Show(turned, quad, stone);
    Show(moved, triangle, stone);
    SceneObjectExstensions::CombineChildrenMeshes(root, false);

    const Engine::Mesh& merged = Merged(root);
    // Four vertices and three make seven. This is an assertion that stops the test, because the
    // lines below index up to 5.
    ASSERT_EQ(merged.Vertices().size(), 7u);
    // Stretched twice along x, turned a quarter about y (x becomes -z), then moved.
    ExpectNear(merged.Vertices()[1], {1, 2, 1}, "the quad's x corner");
    // Worked through for (1, 1, 0): stretched to (2, 1, 0), turned to (0, 1, -2), then moved by
    // (1, 2, 3) to (1, 3, 1).
    ExpectNear(merged.Vertices()[2], {1, 3, 1}, "the quad's far corner");
    // A normal is turned but not moved: (0, 0, 1) becomes (1, 0, 0), and the child's offset must
    // leave no trace in it.
    ExpectNear(merged.Normals()[0], {1, 0, 0}, "the quad's normal, turned with it");
    // Index 5 is the quad's four vertices plus 1, so this is the triangle's own vertex (0, 1, 0)
    // moved by -1 along x.
    ExpectNear(merged.Vertices()[5], {-1, 1, 0}, "the triangle's top");
    ExpectNear(merged.Normals()[5], {0, 0, 0}, "a part without normals gets none");
    ASSERT_EQ(merged.SubMeshCount(), 1u);
    // The triangle's indices 0, 1, 2 must each grow by 4, the number of vertices before them, or
    // they would draw corners of the quad.
    const std::span<const uint32_t> indices = merged.Indices(0);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}))
        << "both of the quad's sub-meshes, then the triangle after the quad's vertices";

    EXPECT_FALSE(turned->ActiveSelf());
    EXPECT_FALSE(moved->ActiveSelf());
    EXPECT_TRUE(root->ActiveSelf());
    const auto* renderer = root->GetComponent<Engine::MeshRenderer>();
    ASSERT_EQ(renderer->SharedMaterials().size(), 1u);
    // Comparing shared pointers compares addresses, so a copy that has the same name still counts
    // as different.
    EXPECT_NE(renderer->SharedMaterial(), stone) << "the target draws a copy";
    EXPECT_EQ(renderer->SharedMaterial()->Name(), "stone");
}

TEST_F(Combining, DeletingTakesTheSourcesButNotTheTarget) {
    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform().SetPosition({10, 0, 0});
    Show(turned, quad, stone);
    Show(moved, triangle, stone);
    // The raw pointer may be used until the frame ends; after that just this reference can be
    // asked whether the object still exists.
    const Engine::Ref<SceneObject> turnedRef(turned);
    MeshesCombiner::CombineChildrenMeshes(root, target, true);

    EXPECT_TRUE(turned->IsDestroyed());
    EXPECT_TRUE(moved->IsDestroyed());
    EXPECT_TRUE(turned->ActiveSelf()) << "another target leaves the sources switched on";
    // The target stands at x = 10, yet the vertex stays at x = -1: the merge does not subtract the
    // target's pose, which would have given -11.
    ExpectNear(Merged(target).Vertices()[5], {-1, 1, 0},
               "world coordinates, the target's own pose on top");
    engine.Frame();
    EXPECT_FALSE(turnedRef);
    EXPECT_FALSE(target->IsDestroyed());
}

TEST_F(Combining, ASingleMeshChangesNothing) {
    Show(moved, triangle, stone);
    // Deletion is asked for here, and the lone source must survive it all the same.
    SceneObjectExstensions::CombineChildrenMeshes(root, true);
    EXPECT_EQ(root->GetComponent<Engine::MeshFilter>(), nullptr);
    EXPECT_TRUE(moved->ActiveSelf());
    EXPECT_FALSE(moved->IsDestroyed());
}

TEST_F(Combining, TwoMaterialsKeepTheMergedMeshAndDestroyNothing) {
    Show(turned, quad, stone);
    Show(moved, triangle, NewMaterial("wood"));
    try {
        SceneObjectExstensions::CombineChildrenMeshes(root, true);
        // Ends the test if the call returns normally, so the checks after the catch block run just
        // when the expected exception was thrown.
        FAIL() << "no error";
    } catch (const Engine::NotImplementedException& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("Not yet implemented multiple material combine, check: ") +
                      MeshesCombiner::MULTIPLE_MATERIALS_HELP);
    }
    // The merged mesh is already on the root when the exception is raised, while the deletion that
    // was asked for has not taken place.
    EXPECT_EQ(Merged(root).Vertices().size(), 7u);
    EXPECT_FALSE(turned->IsDestroyed());
    EXPECT_FALSE(moved->IsDestroyed());
}

// What can stop a merge is found before the first source is switched off.
enum class Broken { MeshWithoutItsVertices, NoRenderer, NoMesh };

class BrokenSource : public Combining, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenSource, StopsTheMergeBeforeAnythingChanges) {
    // The first child is sound in each case, so a merge that checked its sources one by one while
    // switching them off would already have changed this one.
    Show(turned, quad, stone);
    switch (GetParam()) {
        case Broken::MeshWithoutItsVertices:
            // What a bundle's mesh keeps once it is on the graphics device.
            triangle->SetReadable(false);
            triangle->ReleaseCpuData();
            Show(moved, triangle, stone);
            break;
        case Broken::NoRenderer:
            // Show is bypassed because it would add the renderer that this case has to lack.
            moved->AddComponent<Engine::MeshFilter>()->SetSharedMesh(triangle);
            break;
        case Broken::NoMesh:
            Show(moved, nullptr, stone);
            break;
    }
    EXPECT_THROW(SceneObjectExstensions::CombineChildrenMeshes(root, true),
                 Engine::InvalidOperationException);
    EXPECT_TRUE(turned->ActiveSelf());
    EXPECT_FALSE(turned->IsDestroyed());
    EXPECT_EQ(root->GetComponent<Engine::MeshFilter>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenSource,
                         ::testing::Values(Broken::MeshWithoutItsVertices, Broken::NoRenderer,
                                           Broken::NoMesh),
                         [](const auto& info) {
                             // Test names have to be unique and made of letters and digits, so
                             // each value is spelled out; the return after the switch is there for
                             // a value outside the list.
                             switch (info.param) {
                                 case Broken::MeshWithoutItsVertices:
                                     return "MeshWithoutItsVertices";
                                 case Broken::NoRenderer:
                                     return "NoRenderer";
                                 case Broken::NoMesh:
                                     return "NoMesh";
                             }
                             return "";
                         });

}  // namespace
}  // namespace UtilitiesTests
