#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/engine/Math.h"

namespace Engine {

class Collider;

// The first collider a ray meets.
struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point;
    Vector3 normal;  // the surface's, facing the ray's origin
    float distance = 0;
};

// The physics scene's settings and queries. Queries see every enabled collider, triggers
// included, where its transform is now (a collider moved this frame is found where it went).
class Physics {
  public:
    // (0, -9.81, 0) unless set; it holds for the whole process.
    static Vector3 Gravity();
    static void SetGravity(Vector3 gravity);

    // The colliders touching or inside the sphere / box, each once. A negative radius or half
    // extent, or a value that is not finite, is an ArgumentOutOfRangeException.
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius);
    static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                             Quaternion rotation = Quaternion::Identity());

    // The nearest collider along the ray within maxDistance. False, leaving `hit` alone, when
    // there is none, when the direction is zero or the distance negative; an origin or direction
    // that is not finite is an ArgumentException.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity());

    // The time spent in physics since the process started, in steady-clock nanoseconds: steps,
    // character controller moves and queries. For profiling: the share of a frame it takes.
    static int64_t CumulativeNanoseconds();
};

// Makes the physics components known to scene bundles by name ("Engine.Rigidbody",
// "Engine.BoxCollider", ...). The physics world does it when it first starts; a program that
// reads or writes bundles before it uses any physics (the packer, a bundle loader) calls it
// first. Safe to call any number of times.
void RegisterPhysicsComponentTypes();

}  // namespace Engine
