#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace GpuTests {
namespace {

using namespace Engine;

using ReadableMesh = RenderTests::RenderTest;

// A bundle's mesh gives its arrays up once drawn, unless a mesh collider builds its triangles
// from them: then they stay, and rays hit it in later frames too.
TEST_F(ReadableMesh, AMeshColliderKeepsItsMeshArrays) {
    for (bool collider : {false, true}) {
        auto mesh = Quad(0.5f);
        mesh->SetReadable(false);
        SceneObject* object = Place(mesh, MaterialOf("Mobile/DiffuseBaseX", {1, 1, 1, 1}), {});
        if (collider)
            object->AddComponent<MeshCollider>();
        Render();
        Render();
        EXPECT_EQ(mesh->HasCpuData(), collider);
        EXPECT_EQ(mesh->VertexCount(), 4u);
        RaycastHit hit;
        EXPECT_EQ(Physics::Raycast({0, 0, -1}, {0, 0, 1}, hit), collider);
        Destroy(object);
        Render();
    }
}

}  // namespace
}  // namespace GpuTests
