/*
 * Keeps a renderer's material slots and its box in world space. The slots hold either shared
 * assets or private copies, and a single flag covers them all: the setters clear it, Materials()
 * sets it. The world box is cached against the pose and the mesh's box.
 */
#include "platform/graphics/Renderer.h"

#include "platform/engine/SceneObject.h"

namespace Engine {

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    _materials = std::move(materials);
    _ownMaterials = false;
}

std::shared_ptr<Material> MeshRenderer::SharedMaterial() const {
    return _materials.empty() ? nullptr : _materials.front();
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> material) {
    if (_materials.empty())
        _materials.push_back(std::move(material));
    else
        _materials.front() = std::move(material);
    // Clearing the flag affects every slot: the next Materials() call copies them all again, not
    // only the first.
    _ownMaterials = false;
}

const std::vector<std::shared_ptr<Material>>& MeshRenderer::Materials() {
    if (!_ownMaterials) {
        for (auto& material : _materials) {
            // An empty slot stays null and keeps its place, so the later materials still match
            // their sub-meshes.
            if (!material)
                continue;
            auto copy = std::make_shared<Material>(*material);
            copy->SetName(material->Name() + " (Instance)");
            material = std::move(copy);
        }
        _ownMaterials = true;
    }
    return _materials;
}

Bounds MeshRenderer::WorldBounds() const {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    const Transform& transform = GetTransform();
    // Without a mesh the answer is a point at the object's position, and the cache is left alone.
    if (!filter || !filter->SharedMesh())
        return {transform.Position(), Vector3::Zero()};
    // The box alone, not the mesh's version, decides: a mesh's bounds may be set without
    // changing its geometry, and a mesh of the same box gives the same answer.
    const Bounds local = filter->SharedMesh()->GetBounds();
    const uint64_t poseVersion = transform.WorldVersion();
    // The pose version starts at the largest uint64_t, so the first call doesn't take the unset
    // cache for an answer.
    if (poseVersion == _boundsPoseVersion && local == _boundsOfMesh)
        return _worldBounds;
    Bounds world{transform.TransformPoint(local.Min()), Vector3::Zero()};
    // The bits of corner pick the high or low side of x, y and z: 5 is binary 101, so high x, low
    // y, high z. All eight are needed because a rotation can make any of them the outermost.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 lo = local.Min(), hi = local.Max();
        world.Encapsulate(transform.TransformPoint(
            {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
    }
    _worldBounds = world;
    _boundsOfMesh = local;
    _boundsPoseVersion = poseVersion;
    return world;
}

}  // namespace Engine
