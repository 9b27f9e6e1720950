/*
 * Adds colliders to the physics world and takes them out as they are enabled and disabled, and
 * gives the box, sphere and capsule their checked setters, world bounds and declared fields. A
 * shape setter checks its value before storing it, so a refused value leaves the old one and the
 * version untouched; then Changed raises the version by which the world knows to rebuild the
 * shape. Declared fields run through those same setters. Bounds are worked out from the transform
 * at each call, with nothing kept between calls.
 */
#include "platform/physics/Collider.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/FieldChecks.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeScaling.h"

namespace Engine {

using PhysicsFields::Accessor;

void Collider::SetIsTrigger(bool isTrigger) {
    // Setting the flag to what it already is leaves the version alone, so it causes no rebuild.
    if (_isTrigger == isTrigger)
        return;
    _isTrigger = isTrigger;
    Changed();
}

// Looked up at each call and never stored, so a collider moved under another parent answers with
// its new body. Without an owner it is null, the same answer as for a static collider.
Rigidbody* Collider::AttachedRigidbody() const {
    return Owner() ? Owner()->GetComponentInParent<Rigidbody>() : nullptr;
}

// Final in the header, so a concrete collider cannot replace it and miss being added.
void Collider::OnEnable() {
    PhysicsWorld::Current().Add(*this);
}

void Collider::OnDisable() {
    PhysicsWorld::Current().Remove(*this);
}

void Collider::VisitColliderFields(FieldVisitor& visitor) {
    visitor.Property("isTrigger", Accessor(this, &Collider::IsTrigger, &Collider::SetIsTrigger));
}

void BoxCollider::SetCenter(Vector3 center) {
    _center = PhysicsFields::Finite(center, "center");
    Changed();
}

void BoxCollider::SetSize(Vector3 size) {
    _size = PhysicsFields::NonNegative(size, "size");
    Changed();
}

Bounds BoxCollider::WorldBounds() const {
    const Transform& transform = GetTransform();
    return ShapeScaling::TurnedBox(transform.TransformPoint(_center), transform.Rotation(),
                                   ShapeScaling::BoxHalfExtents(_size, transform.LossyScale()));
}

void BoxCollider::VisitOwnFields(FieldVisitor& visitor) {
    VisitColliderFields(visitor);
    visitor.Property("center", Accessor(this, &BoxCollider::Center, &BoxCollider::SetCenter));
    visitor.Property("size", Accessor(this, &BoxCollider::Size, &BoxCollider::SetSize));
}

void SphereCollider::SetCenter(Vector3 center) {
    _center = PhysicsFields::Finite(center, "center");
    Changed();
}

void SphereCollider::SetRadius(float radius) {
    // A radius of 0 passes here, whereas CharacterController demands one above 0.
    _radius = PhysicsFields::NonNegative(radius, "radius");
    Changed();
}

Bounds SphereCollider::WorldBounds() const {
    const Transform& transform = GetTransform();
    const float radius = ShapeScaling::SphereRadius(_radius, transform.LossyScale());
    // Turning a ball changes nothing about its extents, so the rotation matters only for where the
    // centre lands.
    return {transform.TransformPoint(_center), {radius, radius, radius}};
}

void SphereCollider::VisitOwnFields(FieldVisitor& visitor) {
    VisitColliderFields(visitor);
    visitor.Property("center", Accessor(this, &SphereCollider::Center, &SphereCollider::SetCenter));
    visitor.Property("radius", Accessor(this, &SphereCollider::Radius, &SphereCollider::SetRadius));
}

void CapsuleCollider::SetCenter(Vector3 center) {
    _center = PhysicsFields::Finite(center, "center");
    Changed();
}

void CapsuleCollider::SetRadius(float radius) {
    _radius = PhysicsFields::NonNegative(radius, "radius");
    Changed();
}

void CapsuleCollider::SetHeight(float height) {
    _height = PhysicsFields::NonNegative(height, "height");
    Changed();
}

void CapsuleCollider::SetDirection(int direction) {
    if (direction < 0 || direction > 2)
        throw ArgumentOutOfRangeException("direction",
                                          "The direction must be 0 (x), 1 (y) or 2 (z).");
    _direction = direction;
    Changed();
}

Bounds CapsuleCollider::WorldBounds() const {
    const Transform& transform = GetTransform();
    const auto size =
        ShapeScaling::CapsuleSize(_radius, _height, _direction, transform.LossyScale());
    // The box must hold the two end balls. Their centres lie half the height less the radius from
    // the middle along the turned axis, and the radius is then added on every side. At scale 1,
    // radius 0.5 and height 2, an axis leaning 45 degrees between x and y gives 0.707 * 0.5 + 0.5,
    // about 0.85, on x and y, and 0.5 on z. This relies on the height being at least twice the
    // radius; otherwise the factor turns negative.
    const Vector3 axis = transform.Rotation() * ShapeScaling::UnitAxis(_direction);
    const Vector3 r{size.radius, size.radius, size.radius};
    return {transform.TransformPoint(_center),
            ShapeScaling::Abs(axis) * (size.height * 0.5f - size.radius) + r};
}

void CapsuleCollider::VisitOwnFields(FieldVisitor& visitor) {
    VisitColliderFields(visitor);
    visitor.Property("center",
                     Accessor(this, &CapsuleCollider::Center, &CapsuleCollider::SetCenter));
    visitor.Property("radius",
                     Accessor(this, &CapsuleCollider::Radius, &CapsuleCollider::SetRadius));
    visitor.Property("height",
                     Accessor(this, &CapsuleCollider::Height, &CapsuleCollider::SetHeight));
    visitor.Property("direction",
                     Accessor(this, &CapsuleCollider::Direction, &CapsuleCollider::SetDirection));
}

}  // namespace Engine
