#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"

namespace Engine {

// Holds the mesh that the object's renderer draws.
class MeshFilter final : public Component {
  public:
    MeshFilter() { ++s_changes; }
    ~MeshFilter() override { ++s_changes; }
    MeshFilter(const MeshFilter&) = delete;
    MeshFilter& operator=(const MeshFilter&) = delete;

    const std::shared_ptr<Mesh>& SharedMesh() const { return _sharedMesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) {
        _sharedMesh = std::move(mesh);
        ++s_changes;
    }

    // Changes whenever a mesh filter is made, is given a mesh or goes (at the end of the frame
    // it was destroyed in), so that what follows the filters' meshes (mesh colliders) need not
    // ask each filter while it stands. Main thread only.
    static uint64_t Changes() { return s_changes; }

  private:
    static inline uint64_t s_changes = 0;
    std::shared_ptr<Mesh> _sharedMesh;
};

// Draws the object's mesh, one material per sub-mesh (the last one repeats for any sub-meshes
// beyond them). Materials are shared assets until Materials() is asked for: from then on the
// renderer draws its own copies, so changing them leaves every other user of the assets alone.
class MeshRenderer final : public Behaviour {
  public:
    const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return _materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    // The first material, or null.
    std::shared_ptr<Material> SharedMaterial() const;
    // The first slot draws exactly this material from now on (a renderer without materials gets
    // one slot); the renderer's own copies are made anew when next asked for.
    void SetMaterial(std::shared_ptr<Material> material);
    // The renderer's own copies, made on the first call ("<name> (Instance)").
    const std::vector<std::shared_ptr<Material>>& Materials();
    bool HasOwnMaterials() const { return _ownMaterials; }

    // The mesh's box in world space (from its eight corners); empty without a mesh. Culling
    // asks for it every frame: it is worked out again only when the transform's world pose or
    // the mesh's own box changed.
    Bounds WorldBounds() const;

    bool CastShadows() const { return _castShadows; }
    void SetCastShadows(bool cast) { _castShadows = cast; }

  private:
    std::vector<std::shared_ptr<Material>> _materials;
    bool _ownMaterials = false;
    bool _castShadows = true;
    // The last answer and what it was worked out from (main thread only).
    mutable Bounds _worldBounds;
    mutable Bounds _boundsOfMesh;
    mutable uint64_t _boundsPoseVersion = std::numeric_limits<uint64_t>::max();
};

}  // namespace Engine
