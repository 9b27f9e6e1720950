/*
 * Checks the arguments of scene queries and hands them to the current physics world, and holds the
 * gravity setting and the registration of the component types. Each query calls Prepare before
 * asking the world, because a collider's setter only raises a version and the world has yet to
 * catch up with it.
 */
#include "platform/physics/Physics.h"

#include <cmath>
#include <mutex>

#include "platform/bundle/ComponentTypes.h"
#include "platform/engine/Errors.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/FieldChecks.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace Engine {
namespace {

Vector3 g_gravity{0, -9.81f, 0};

}  // namespace

Vector3 Physics::Gravity() {
    return g_gravity;
}

void Physics::SetGravity(Vector3 gravity) {
    g_gravity = PhysicsFields::Finite(gravity, "gravity");
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius) {
    PhysicsFields::Finite(center, "center");
    PhysicsFields::NonNegative(radius, "radius");
    const PhysicsWorld::Timed timed;
    PhysicsWorld& world = PhysicsWorld::Current();
    world.Prepare();
    return world.OverlapSphere(center, radius);
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents,
                                           Quaternion rotation) {
    PhysicsFields::Finite(center, "center");
    PhysicsFields::NonNegative(halfExtents, "halfExtents");
    if (!std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z) ||
        !std::isfinite(rotation.w))
        throw ArgumentOutOfRangeException("rotation", "The rotation must be finite.");
    const PhysicsWorld::Timed timed;
    PhysicsWorld& world = PhysicsWorld::Current();
    world.Prepare();
    // Callers may pass a rotation of any length, as it is brought to unit length here.
    return world.OverlapBox(center, halfExtents, rotation.Normalized());
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance) {
    if (!PhysicsFields::IsFinite(origin))
        throw ArgumentException("The ray's origin must be finite.", "origin");
    if (!PhysicsFields::IsFinite(direction))
        throw ArgumentException("The ray's direction must be finite.", "direction");
    // With a unit direction, maxDistance counts in world units whatever length was passed: (0, 0,
    // 10) with a maximum of 5 reaches 5 units, not 50.
    const Vector3 unit = direction.Normalized();
    // NaN needs its own test because NaN < 0 is false; an infinite distance passes. On this early
    // return the caller's hit is left as it was.
    if (unit == Vector3::Zero() || std::isnan(maxDistance) || maxDistance < 0)
        return false;
    const PhysicsWorld::Timed timed;
    PhysicsWorld& world = PhysicsWorld::Current();
    world.Prepare();
    return world.Raycast(origin, unit, maxDistance, hit);
}

void RegisterPhysicsComponentTypes() {
    static std::once_flag once;
    // Later calls register nothing, and a thread arriving during the first call waits until the
    // types are in. Only concrete types are listed, since Collider itself is abstract.
    std::call_once(once, [] {
        ComponentTypes::Register<Rigidbody>("Engine.Rigidbody");
        ComponentTypes::Register<BoxCollider>("Engine.BoxCollider");
        ComponentTypes::Register<SphereCollider>("Engine.SphereCollider");
        ComponentTypes::Register<CapsuleCollider>("Engine.CapsuleCollider");
        ComponentTypes::Register<MeshCollider>("Engine.MeshCollider");
        ComponentTypes::Register<CharacterController>("Engine.CharacterController");
    });
}

}  // namespace Engine
