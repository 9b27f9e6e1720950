/*
 * Holds a physics body's settings and hands them to the simulation. Setting changes raise a
 * version counter, even when the value stays the same, while velocity and force are kept apart
 * from it. Field visitors use the same setters as callers, and enabling or disabling the body adds
 * it to or removes it from the current world.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/physics/FieldChecks.h"
#include "platform/physics/PhysicsWorld.h"

namespace Engine {

using PhysicsFields::Accessor;

void Rigidbody::SetUseGravity(bool useGravity) {
    _useGravity = useGravity;
    Changed();
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
    _isKinematic = isKinematic;
    Changed();
}

void Rigidbody::SetMass(float mass) {
    // If the check throws, both the old mass and the version stay as they were.
    _mass = PhysicsFields::NonNegative(mass, "mass");
    Changed();
}

void Rigidbody::SetDrag(float drag) {
    _drag = PhysicsFields::NonNegative(drag, "drag");
    Changed();
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
    SetConstraintsCode(static_cast<int>(constraints));
}

void Rigidbody::SetConstraintsCode(int code) {
    // FreezeAll is 126, so 6 (X and Y position) passes, while 1, 128 or a negative code has a bit
    // outside the mask.
    if ((code & ~static_cast<int>(RigidbodyConstraints::FreezeAll)) != 0)
        throw ArgumentOutOfRangeException("constraints",
                                          "The constraints must be a combination of the flags.");
    _constraints = static_cast<RigidbodyConstraints>(code);
    Changed();
}

void Rigidbody::SetVelocity(Vector3 velocity) {
    _velocity = PhysicsFields::Finite(velocity, "velocity");
    _velocitySet = true;
}

void Rigidbody::AddForce(Vector3 force) {
    // Adds up, so several calls before a step act as their sum.
    _pendingForce += PhysicsFields::Finite(force, "force");
}

void Rigidbody::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Property("mass", Accessor(this, &Rigidbody::Mass, &Rigidbody::SetMass));
    visitor.Property("drag", Accessor(this, &Rigidbody::Drag, &Rigidbody::SetDrag));
    visitor.Property("useGravity",
                     Accessor(this, &Rigidbody::UseGravity, &Rigidbody::SetUseGravity));
    visitor.Property("isKinematic",
                     Accessor(this, &Rigidbody::IsKinematic, &Rigidbody::SetIsKinematic));
    // Goes through the int form, so a visited number meets the flag check before it becomes an
    // enum.
    visitor.Property("constraints",
                     Accessor(this, &Rigidbody::ConstraintsCode, &Rigidbody::SetConstraintsCode));
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Current().Add(*this);
}

void Rigidbody::OnDisable() {
    PhysicsWorld::Current().Remove(*this);
}

}  // namespace Engine
