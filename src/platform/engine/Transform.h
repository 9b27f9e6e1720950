#pragma once

#include <cstddef>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace Engine {

// Position, rotation and scale of a scene object relative to its parent. World values are
// composed from the parents on demand: scene graphs here are shallow and edits are rare.
class Transform final : public Component {
  public:
    Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 position) { _localPosition = position; }
    Quaternion LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quaternion rotation) { _localRotation = rotation.Normalized(); }
    Vector3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vector3 scale) { _localScale = scale; }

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
    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::One();
};

}  // namespace Engine
