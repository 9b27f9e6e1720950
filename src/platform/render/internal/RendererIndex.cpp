/*
 * Keeps each renderer's box and matrices between frames and recomputes them only where a version,
 * pointer or count differs. Update matches the entries to the given list, refreshes each one,
 * marks it moving or still, and lastly rebuilds the hierarchy if the list changed or an entry
 * settled. The tree, _still and _moving refer to entries by index, so reordering the entries needs
 * a rebuild before the next query.
 */
#include "platform/render/internal/RendererIndex.h"

#include <unordered_map>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/graphics/Renderer.h"

namespace Engine {
namespace {

// Frames a moved renderer keeps still before it goes back into the hierarchy (and its batch):
// one that moves every frame or two is not worth a rebuild each time.
constexpr int kSettleFrames = 8;

// The inverse transpose of rotation times scale: the rotation times the inverse scale.
std::array<float, 9> NormalMatrix(Quaternion rotation, Vector3 scale) {
    // A flattened axis gives 0, not infinity, which times a zero would turn into NaN. A scale of
    // (2, 1, 0.5) gives columns of length 0.5, 1 and 2.
    auto inverse = [](float s) { return s == 0 ? 0.0f : 1.0f / s; };
    const Vector3 columns[3] = {rotation * Vector3{inverse(scale.x), 0, 0},
                                rotation * Vector3{0, inverse(scale.y), 0},
                                rotation * Vector3{0, 0, inverse(scale.z)}};
    std::array<float, 9> m{};
    for (size_t c = 0; c < 3; ++c) {
        m[c * 3] = columns[c].x;
        m[c * 3 + 1] = columns[c].y;
        m[c * 3 + 2] = columns[c].z;
    }
    return m;
}

}  // namespace

bool RendererIndex::SameRenderers(std::span<MeshRenderer* const> renderers) const {
    if (renderers.size() != _entries.size())
        return false;
    for (size_t i = 0; i < renderers.size(); ++i)
        if (_entries[i].renderer != renderers[i] || _entries[i].handle.Get() != renderers[i])
            return false;
    return true;
}

// Known renderers bring their whole entry along, moving flag and still frames included. An entry
// whose handle no longer answers its renderer is not carried over, even if the address comes
// again.
void RendererIndex::Reorganise(std::span<MeshRenderer* const> renderers) {
    std::unordered_map<const MeshRenderer*, size_t> previous;
    previous.reserve(_entries.size());
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].handle.Get() == _entries[i].renderer)
            previous.emplace(_entries[i].renderer, i);
    std::vector<IndexedRenderer> entries;
    entries.reserve(renderers.size());
    for (MeshRenderer* renderer : renderers) {
        if (auto found = previous.find(renderer); found != previous.end()) {
            entries.push_back(std::move(_entries[found->second]));
        } else {
            IndexedRenderer& added = entries.emplace_back();
            added.handle = renderer;
            added.renderer = renderer;
            // Filled here so that Update's own Refresh finds no difference: a newcomer starts out
            // still and goes straight into the hierarchy.
            Refresh(added, true, true);
        }
    }
    _entries = std::move(entries);
}

void RendererIndex::Update(std::span<MeshRenderer* const> renderers) {
    const uint64_t anyChange = Transform::AnyChangeVersion();
    const bool posesMayHaveChanged = anyChange != _lastAnyChange;
    _lastAnyChange = anyChange;
    bool rebuild = false;
    bool changed = false;
    if (!SameRenderers(renderers)) {
        Reorganise(renderers);
        rebuild = changed = true;
    }
    for (size_t i = 0; i < _entries.size(); ++i) {
        IndexedRenderer& entry = _entries[i];
        if (Refresh(entry, posesMayHaveChanged, false)) {
            changed = true;
            entry.stillFrames = 0;
            // With a rebuild pending the flag is enough, as Rebuild lists the moving entries
            // itself. Otherwise the index joins _moving once, and the flag hides the outdated box
            // left in the tree.
            if (!entry.moving && !rebuild) {
                entry.moving = true;
                _moving.push_back(static_cast<uint32_t>(i));
            }
            entry.moving = true;
        } else if (entry.moving && ++entry.stillFrames >= kSettleFrames) {
            // An entry that last moved in frame 10 settles in frame 18, its eighth without a
            // change.
            entry.moving = false;
            rebuild = true;
        }
    }
    // Settling alone alters no box or matrix, so it is not counted.
    if (changed) {
        ++_changes;
        // Starting from the first box keeps the origin out of the union when no renderer is there.
        _allBounds = _entries.empty() ? Bounds{} : _entries.front().bounds;
        for (const IndexedRenderer& entry : _entries)
            _allBounds.Encapsulate(entry.bounds);
    }
    if (rebuild)
        Rebuild();
}

bool RendererIndex::Refresh(IndexedRenderer& entry, bool posesMayHaveChanged, bool added) {
    const MeshRenderer& renderer = *entry.renderer;
    const std::shared_ptr<Mesh>& mesh = renderer.GetComponent<MeshFilter>()->SharedMesh();
    const auto& materials = renderer.SharedMaterials();
    const Material* firstMaterial = materials.empty() ? nullptr : materials.front().get();
    const bool castShadows = renderer.CastShadows();
    bool changed = added || mesh != entry.mesh || mesh->Version() != entry.meshVersion ||
                   firstMaterial != entry.firstMaterial ||
                   materials.size() != entry.materialCount || castShadows != entry.castShadows;
    const Transform& transform = renderer.GetTransform();
    // With no transform changed since the last Update the world version is not asked for, unless
    // the entry is to be read again anyway.
    if (posesMayHaveChanged || changed) {
        const uint64_t worldVersion = transform.WorldVersion();
        changed |= worldVersion != entry.worldVersion;
        entry.worldVersion = worldVersion;
    }
    if (!changed)
        return false;
    entry.mesh = mesh;
    entry.meshVersion = mesh->Version();
    entry.firstMaterial = firstMaterial;
    entry.materialCount = materials.size();
    entry.castShadows = castShadows;
    entry.bounds = renderer.WorldBounds();
    const Vector3 scale = transform.LossyScale();
    const Quaternion rotation = transform.Rotation();
    entry.model = Matrix4::Pose(transform.Position(), rotation, scale);
    entry.normalMatrix = NormalMatrix(rotation, scale);
    return true;
}

void RendererIndex::Rebuild() {
    _still.clear();
    _moving.clear();
    std::vector<Bounds> boxes;
    for (size_t i = 0; i < _entries.size(); ++i) {
        IndexedRenderer& entry = _entries[i];
        entry.batch = -1;
        if (entry.moving) {
            _moving.push_back(static_cast<uint32_t>(i));
        } else {
            _still.push_back(static_cast<uint32_t>(i));
            boxes.push_back(entry.bounds);
        }
    }
    // The tree numbers its items by their place in boxes, which is also their place in _still.
    _tree.Build(boxes);
    ++_generation;
}

// An entry that began to move after the last rebuild still has its item in the tree and is dropped
// here by its flag. With _still {0, 3, 5}, all still, and tree order {2, 0, 1} the answer is 5, 0,
// 3.
std::vector<uint32_t> RendererIndex::StillInSpatialOrder() const {
    std::vector<uint32_t> order;
    order.reserve(_tree.Order().size());
    for (uint32_t item : _tree.Order())
        if (!_entries[_still[item]].moving)
            order.push_back(_still[item]);
    return order;
}

}  // namespace Engine
