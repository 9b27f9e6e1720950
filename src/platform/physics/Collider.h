#pragma once

#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace Engine {

class Rigidbody;

// A shape of its object in the physics scene: solid, or, as a trigger, a volume that only reports
// what enters and leaves it. It takes part while it is enabled and its object active. Sizes are
// in the object's space and scale with its lossy scale; a setter given a negative size or a value
// that is not finite throws ArgumentOutOfRangeException and keeps the old value.
class Collider : public Behaviour {
  public:
    bool IsTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool isTrigger);

    // The world-space box around the collider where its transform places it now.
    virtual Bounds WorldBounds() const = 0;

    // The rigid body that moves it: its own object's, else the nearest parent's; null when it is
    // static.
    Rigidbody* AttachedRigidbody() const;

  protected:
    Collider() = default;
    void OnEnable() final;
    void OnDisable() final;

    // The trigger flag. Each concrete collider declares it with its own fields: a bundle holds
    // the fields of a component's exact type, and this type is never one.
    void VisitColliderFields(FieldVisitor& visitor);
    // The shape or a flag changed: what the physics world made of this collider is made anew
    // before its next step or query.
    void Changed() { ++_version; }

  private:
    friend class PhysicsWorld;

    bool _isTrigger = false;
    uint32_t _version = 0;
};

// A box around `Center`, `Size` long on each of the object's axes.
class BoxCollider final : public Collider {
  public:
    Vector3 Center() const { return _center; }
    void SetCenter(Vector3 center);
    Vector3 Size() const { return _size; }
    void SetSize(Vector3 size);

    Bounds WorldBounds() const override;
    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    Vector3 _center;
    Vector3 _size = Vector3::One();
};

// A ball; its radius scales with the largest of the object's scales.
class SphereCollider final : public Collider {
  public:
    Vector3 Center() const { return _center; }
    void SetCenter(Vector3 center);
    float Radius() const { return _radius; }
    void SetRadius(float radius);

    Bounds WorldBounds() const override;
    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    Vector3 _center;
    float _radius = 0.5f;
};

// Two half-balls joined by a cylinder along one of the object's axes (Direction 0 x, 1 y, 2 z),
// `Height` long from end to end (never less than its width). The radius scales with the larger
// of the other two axes' scales, the height with its own axis's.
class CapsuleCollider final : public Collider {
  public:
    Vector3 Center() const { return _center; }
    void SetCenter(Vector3 center);
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    float Height() const { return _height; }
    void SetHeight(float height);
    int Direction() const { return _direction; }
    // 0, 1 or 2; anything else is an ArgumentOutOfRangeException.
    void SetDirection(int direction);

    Bounds WorldBounds() const override;
    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    Vector3 _center;
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

}  // namespace Engine
