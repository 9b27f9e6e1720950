/*
 * Picks the mesh a collider stands for, keeps its arrays readable and boxes it in world space. The
 * bounds go through SharedMesh too, so they follow the MeshFilter when no mesh was set here.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"

namespace Engine {

std::shared_ptr<const Mesh> MeshCollider::SharedMesh() const {
    std::shared_ptr<const Mesh> mesh = _mesh;
    if (!mesh) {
        // The filter's mesh is not stored in _mesh, so a later call sees whatever the filter holds
        // by then.
        const MeshFilter* filter = Owner() ? Owner()->GetComponent<MeshFilter>() : nullptr;
        mesh = filter ? filter->SharedMesh() : nullptr;
    }
    // The physics world builds its triangles from the arrays, so they outlive the upload.
    if (mesh)
        mesh->KeepReadable();
    return mesh;
}

void MeshCollider::SetSharedMesh(std::shared_ptr<const Mesh> mesh) {
    if (mesh)
        mesh->KeepReadable();
    _mesh = std::move(mesh);
    Changed();
}

Bounds MeshCollider::WorldBounds() const {
    const Transform& transform = GetTransform();
    const std::shared_ptr<const Mesh> mesh = SharedMesh();
    if (!mesh)
        return {transform.Position(), Vector3::Zero()};
    const Bounds& local = mesh->GetBounds();
    Bounds world{transform.TransformPoint(local.center), Vector3::Zero()};
    // Once turned, any corner may be the outermost, so all eight are taken in. The bits of the
    // index choose the signs: corner 5 is +x, -y, +z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f,
                           corner & 4 ? 1.0f : -1.0f};
        world.Encapsulate(
            transform.TransformPoint(local.center + Vector3::Scale(local.extents, sign)));
    }
    return world;
}

void MeshCollider::VisitOwnFields(FieldVisitor& visitor) {
    // Only the trigger flag is declared; a mesh given to SetSharedMesh is not among the fields.
    VisitColliderFields(visitor);
}

}  // namespace Engine
