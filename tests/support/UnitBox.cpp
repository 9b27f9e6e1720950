/*
 * Builds a mesh from two opposite corners, which is all its bounds need.
 */
#include "support/UnitBox.h"

namespace TestSupport {

std::shared_ptr<Engine::Mesh> UnitBoxMesh() {
    auto mesh = std::make_shared<Engine::Mesh>("cube");
    mesh->SetVertices({{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    mesh->SetSubMeshes({{0, 1, 0}});
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace TestSupport
