#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace Engine {

// Which of a body's world axes the simulation leaves alone.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<int>(a) &
                                             static_cast<int>(RigidbodyConstraints::FreezeAll));
}
constexpr RigidbodyConstraints& operator|=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a | b;
}
constexpr RigidbodyConstraints& operator&=(RigidbodyConstraints& a, RigidbodyConstraints b) {
    return a = a & b;
}

// Makes its object move under the physics simulation. A dynamic body is simulated with its
// colliders (those on its object and on children without a body of their own) and its pose is
// written into its object's transform after each step. A kinematic body, or one whose three
// position axes are frozen, follows its transform instead: whoever moves the transform moves it,
// and it pushes dynamic bodies out of its way. A body without colliders still falls, like a point.
class Rigidbody final : public Component {
  public:
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool useGravity);
    bool IsKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool isKinematic);
    // At least 0 and finite, else ArgumentOutOfRangeException; a body without mass is
    // simulated as a very light one.
    float Mass() const { return _mass; }
    void SetMass(float mass);
    // How fast the body's speed dies away by itself: each step keeps 1 / (1 + drag * step) of it.
    // At least 0 and finite, else ArgumentOutOfRangeException.
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    // A combination of the flags, else ArgumentOutOfRangeException.
    RigidbodyConstraints Constraints() const { return _constraints; }
    void SetConstraints(RigidbodyConstraints constraints);

    // World units a second, as of the last step (or as set since).
    Vector3 Velocity() const { return _velocity; }
    void SetVelocity(Vector3 velocity);
    // A force (mass times units a second squared) acting during the next step only.
    void AddForce(Vector3 force);

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class PhysicsWorld;

    bool FollowsTransform() const {
        return _isKinematic || (_constraints & RigidbodyConstraints::FreezePosition) ==
                                   RigidbodyConstraints::FreezePosition;
    }
    void Changed() { ++_version; }
    int ConstraintsCode() const { return static_cast<int>(_constraints); }
    void SetConstraintsCode(int code);

    bool _useGravity = true;
    bool _isKinematic = false;
    float _mass = 1.0f;
    float _drag = 0.0f;
    RigidbodyConstraints _constraints = RigidbodyConstraints::None;
    Vector3 _velocity;
    bool _velocitySet = false;  // taken over by the simulation at its next step
    Vector3 _pendingForce;
    uint32_t _version = 0;
};

}  // namespace Engine
