#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"
#include "platform/render/Matrix4.h"
#include "platform/render/internal/BoundingVolumeHierarchy.h"

namespace Engine {

class MeshRenderer;

// One renderer as the frames see it, with what its pose gives (box, matrices) kept until it moves.
struct IndexedRenderer {
    Ref<MeshRenderer> handle;  // tells a live renderer from a new one at the same address
    const MeshRenderer* renderer = nullptr;
    std::shared_ptr<Mesh> mesh;
    uint64_t meshVersion = 0;
    uint64_t worldVersion = 0;
    const Material* firstMaterial = nullptr;
    size_t materialCount = 0;
    Bounds bounds;
    Matrix4 model;
    std::array<float, 9> normalMatrix{};
    bool castShadows = true;
    // Changed lately: left out of the hierarchy's answers and tested on its own, until it has
    // kept still for a few frames.
    bool moving = false;
    int stillFrames = 0;
    // The static batch that draws it (-1: none) and its place among the batch's members; only
    // while it keeps still.
    int batch = -1;
    uint32_t batchMember = 0;
};

// The frame's renderers kept from frame to frame: those that keep still sit in a bounding-volume
// hierarchy, rebuilt only when renderers come, go, or settle after moving; those that moved
// lately are tested one by one. Poses are read again only when some transform changed.
class RendererIndex {
  public:
    // Brings the index up to this frame's renderers (each active, enabled and with geometry), in
    // their scene order.
    void Update(std::span<MeshRenderer* const> renderers);

    std::span<const IndexedRenderer> Entries() const { return _entries; }
    std::span<IndexedRenderer> Entries() { return _entries; }

    // Calls visit(entry index) for each renderer whose box the frustum intersects: exactly those
    // a test of every box would find. Answers how many it left out.
    template <class Visit>
    size_t Query(const Frustum& frustum, Visit&& visit) const {
        size_t visible = 0;
        _tree.Query(frustum, [&](uint32_t item) {
            const uint32_t entry = _still[item];
            if (!_entries[entry].moving) {
                ++visible;
                visit(entry);
            }
        });
        for (uint32_t entry : _moving) {
            if (frustum.Intersects(_entries[entry].bounds)) {
                ++visible;
                visit(entry);
            }
        }
        return _entries.size() - visible;
    }

    // Counts whatever can change a shadow map: renderers coming or going, moving, a mesh or a
    // material changing, shadow casting switched.
    uint64_t Changes() const { return _changes; }
    // Counts rebuilds of the hierarchy; entries keep their places between two.
    uint64_t Generation() const { return _generation; }
    // The entries that keep still, neighbours in space next to each other.
    std::vector<uint32_t> StillInSpatialOrder() const;
    // Around every renderer; a zero box without any.
    const Bounds& AllBounds() const { return _allBounds; }

  private:
    // Reads the renderer again where it may have changed; answers whether it did.
    bool Refresh(IndexedRenderer& entry, bool posesMayHaveChanged, bool added);
    bool SameRenderers(std::span<MeshRenderer* const> renderers) const;
    void Reorganise(std::span<MeshRenderer* const> renderers);
    void Rebuild();

    std::vector<IndexedRenderer> _entries;
    std::vector<uint32_t> _still;   // the hierarchy's items: entries still when it was built
    std::vector<uint32_t> _moving;  // entries that have moved since
    BoundingVolumeHierarchy _tree;
    Bounds _allBounds;
    uint64_t _lastAnyChange = 0;
    uint64_t _changes = 0;
    uint64_t _generation = 0;
    bool _added = false;
};

}  // namespace Engine
