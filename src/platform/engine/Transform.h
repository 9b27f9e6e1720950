#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace Engine {

// Position, rotation and scale of a scene object relative to its parent. World values are
// composed from the parents when first asked for after a change and kept until the next one, so
// the many readers of an unmoved transform (renderers, colliders, cameras) pay one walk up the
// parents' versions and no matrix work.
//
// Every change is counted, so that what depends on world poses (physics, culling, batching)
// touches only what moved: WorldVersion() changes whenever this transform's world pose may have
// changed, AnyChangeVersion() whenever any transform changed at all.
class Transform final : public Component {
  public:
    // A new transform counts as a change, and so does one that goes: what follows every
    // transform's version sees objects come and go.
    Transform() { Touch(); }
    ~Transform() override { Touch(); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 position) {
        _localPosition = position;
        Touch();
    }
    Quaternion LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quaternion rotation) {
        _localRotation = rotation.Normalized();
        Touch();
    }
    Vector3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vector3 scale) {
        _localScale = scale;
        Touch();
    }

    // The latest change of this transform or any of its parents (or of its place under them):
    // equal values mean the world pose is the same. Walks up the parents, no matrix work.
    uint64_t WorldVersion() const;
    // The latest change of any transform; equal values mean nothing moved anywhere.
    static uint64_t AnyChangeVersion();
    // Counts a change made other than through the setters (a new parent, fields set in place).
    void Touch();

    Vector3 Position() const;
    void SetPosition(Vector3 position);
    Quaternion Rotation() const;
    void SetRotation(Quaternion rotation);
    // The world scale, ignoring the skew a rotated non-uniform parent would add.
    Vector3 LossyScale() const;

    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    void Translate(Vector3 worldOffset) { SetPosition(Position() + worldOffset); }

    Transform* Parent() const;
    // With worldPositionStays the object keeps its world pose, else its local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    size_t ChildCount() const;
    Transform* GetChild(size_t index) const;

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    struct WorldPose {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
    static constexpr uint64_t kNeverComposed = std::numeric_limits<uint64_t>::max();

    // The world pose as of the present WorldVersion(), composed anew (from the parents' own kept
    // poses) only when that version differs from the one it was kept for.
    const WorldPose& World() const;
    // Brings the kept poses of this transform and its parents up to date; answers WorldVersion().
    uint64_t Refresh() const;

    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::One();
    uint64_t _version = 0;
    // Main thread only, like every other use of a scene object.
    mutable WorldPose _world;
    mutable uint64_t _worldVersion = kNeverComposed;
};

}  // namespace Engine
