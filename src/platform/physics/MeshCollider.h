#pragma once

#include <memory>

#include "platform/graphics/Mesh.h"
#include "platform/physics/Collider.h"

namespace Engine {

// The triangles of a mesh, as they are (not made convex), scaled by the object's lossy scale.
// It is static, or moves with a kinematic rigid body; a dynamic body does not collide with it
// (a warning says so) and it follows that body's object like a kinematic one. Without a mesh of
// its own it uses its object's MeshFilter mesh, so a scene bundle needs to carry only the
// component. A mesh with an index out of range or a vertex that is not finite is refused with an
// error in the log, and the collider then collides with nothing.
class MeshCollider final : public Collider {
  public:
    // The mesh set here, else the object's MeshFilter mesh; null when there is neither.
    std::shared_ptr<const Mesh> SharedMesh() const;
    void SetSharedMesh(std::shared_ptr<const Mesh> mesh);

    Bounds WorldBounds() const override;
    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    std::shared_ptr<const Mesh> _mesh;
};

}  // namespace Engine
