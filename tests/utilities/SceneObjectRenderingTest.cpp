/*
 * Checks the helpers that act on every renderer beneath one object: merged bounds, a colour, and a
 * replaced material. Each test uses Draw to give chosen objects of the tree the same cube mesh and
 * the same material, runs one helper from a root, then reads the renderers back. Since the
 * material begins as one shared instance, comparing pointers shows whether a helper made copies or
 * assigned the instance it was given.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SceneTree.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "utilities/SceneObjectExstensions.h"

namespace UtilitiesTests {
namespace {

using Engine::Bounds;
using Engine::Vector3;

// A unit cube's mesh, shared by the renderers of the tree below.
std::shared_ptr<Engine::Mesh> Cube() {
    auto mesh = std::make_shared<Engine::Mesh>("cube");
    // Two opposite corners are enough to span the cube, so the bounds run from -0.5 to 0.5 on each
    // axis. They are computed from the vertices, which must be set first.
    mesh->SetVertices({{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    mesh->SetSubMeshes({{0, 1, 0}});
    mesh->RecalculateBounds();
    return mesh;
}

class SceneObjectRendering : public SceneTree {
  protected:
    Engine::MeshRenderer* Draw(Engine::SceneObject* object) {
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(cube);
        auto* renderer = object->AddComponent<Engine::MeshRenderer>();
        // Every renderer gets the same pointer, so a change made in place would show on all of
        // them.
        renderer->SetSharedMaterials({shared});
        return renderer;
    }

    // These initialisers run anew for each test, after the SceneTree base has built its engine and
    // objects.
    std::shared_ptr<Engine::Mesh> cube = Cube();
    std::shared_ptr<Engine::Material> shared =
        std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "shared");
};

TEST_F(SceneObjectRendering, MaxBoundsStartAtTheObjectAndHoldEveryActiveRenderer) {
    r->GetTransform().SetPosition({10, 0, 0});
    EXPECT_EQ(SceneObjectExstensions::GetMaxBounds(r), (Bounds{{10, 0, 0}, {0, 0, 0}}))
        << "no renderer: a point at the object";

    Draw(a1)->Owner()->GetTransform().SetPosition({12, 0, 0});
    Draw(b1)->Owner()->GetTransform().SetPosition({10, 3, 0});
    Draw(a2)->Owner()->GetTransform().SetPosition({0, 0, 0});
    // Left active, this cube at the origin would pull the minimum x down from 9.5 to -0.5.
    a2->SetActive(false);
    // The cubes at x 12 and y 3 and the object's own position at 10, 0, 0.
    EXPECT_EQ(SceneObjectExstensions::GetMaxBounds(r),
              Bounds::FromMinMax({9.5f, -0.5f, -0.5f}, {12.5f, 3.5f, 0.5f}));
}

TEST_F(SceneObjectRendering, ColourGoesOnEachRenderersOwnCopy) {
    Engine::MeshRenderer* first = Draw(a1);
    Engine::MeshRenderer* second = Draw(b1);
    // Created without a parent, so it lies outside the tree under r and must keep the shared
    // material.
    Engine::MeshRenderer* outside = Draw(Engine::SceneObject::Create("elsewhere"));
    SceneObjectExstensions::ApplyColorRecursively(r, {0, 1, 0, 1});
    EXPECT_EQ(first->SharedMaterial()->GetColor(), (Engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(second->SharedMaterial()->GetColor(), (Engine::Color{0, 1, 0, 1}));
    EXPECT_NE(first->SharedMaterial(), second->SharedMaterial());
    EXPECT_EQ(shared->GetColor(), Engine::Color::White()) << "the shared asset is untouched";
    EXPECT_EQ(outside->SharedMaterial(), shared);
}

TEST_F(SceneObjectRendering, AReplacedMaterialIsDrawnAsItIs) {
    Engine::MeshRenderer* first = Draw(a1);
    // This renderer has no mesh filter and was given no material, yet it must receive the
    // replacement too.
    Engine::MeshRenderer* bare = a2->AddComponent<Engine::MeshRenderer>();
    auto glass =
        std::make_shared<Engine::Material>(Engine::Shader::Find("Mobile/Diffuse"), "glass");
    SceneObjectExstensions::ReplaceMaterialRecursively(a, glass);
    EXPECT_EQ(first->SharedMaterial(), glass);
    EXPECT_EQ(bare->SharedMaterial(), glass);
    EXPECT_THROW(SceneObjectExstensions::ReplaceMaterialRecursively(nullptr, glass),
                 Engine::ArgumentNullException);
}

}  // namespace
}  // namespace UtilitiesTests
