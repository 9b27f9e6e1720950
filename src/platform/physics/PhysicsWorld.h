#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Runtime.h"
#include "platform/physics/Physics.h"

namespace Engine {

class CharacterController;
class Collider;
class Rigidbody;

// The physics scene of the running engine, inside the physics module: what it made of the
// components (Bullet's shapes and bodies, in PhysicsWorldImpl.h and the files it names alone), the
// stepping and the contacts. A service of the runtime, made the first time a component or a query
// needs it. Components enter it when enabled and leave when disabled; what they change is picked up
// by Prepare, before each step and query.
class PhysicsWorld final : public Subsystem {
  public:
    static constexpr ServiceStage kServiceStage = ServiceStage::Physics;

    // The current runtime's world (a fresh one for each runtime).
    static PhysicsWorld& Current();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);

    // Brings the world in line with the components and their transforms.
    void Prepare();

    // The queries of Physics, on a prepared world; arguments already checked.
    bool Raycast(Vector3 origin, Vector3 unitDirection, float maxDistance, RaycastHit& hit);
    std::vector<Collider*> OverlapSphere(Vector3 center, float radius);
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation);

    // What a character controller's move is made of, on a prepared world. Each passes through
    // the controller itself, the colliders of its object and those of its object's rigid body.
    struct Touch {
        Collider* collider = nullptr;
        float distance = 0;  // along the way; for Near, the gap (negative: overlapping by that)
        Vector3 point;       // on the other collider
        Vector3 normal;      // the other's, pointing towards the controller
    };
    // The first solid collider the controller's capsule with its skin around it, centred at
    // `from`, meets moving `distance` along `unitDirection`; one it touches and moves along or
    // away from is no hit.
    std::optional<Touch> Sweep(const CharacterController& mover, Vector3 from,
                               Vector3 unitDirection, float distance);
    // The first solid collider the ray meets.
    std::optional<Touch> Ray(const CharacterController& mover, Vector3 origin,
                             Vector3 unitDirection, float distance);
    // Every collider (triggers too) within the controller's touch reach of its capsule centred at
    // `center`, nearest contact each.
    std::vector<Touch> Near(const CharacterController& mover, Vector3 center);
    // The controller's capsule stands at `center` now, touching `touching`: its Bullet object
    // follows, and the contacts it began or ended are reported. `before` is
    // Transform::AnyChangeVersion() as it was before the controller wrote its transform.
    void Moved(const CharacterController& mover, Vector3 center, const std::vector<Touch>& touching,
               uint64_t before);

    // What the world has looked at to stay in line with the transforms, for tests and
    // benchmarks: how many times it asked a transform whether it moved, and how many times it
    // read an object's world pose.
    struct SyncCounts {
        size_t versionChecks = 0;
        size_t poseReads = 0;
    };
    const SyncCounts& Counts() const;

    void FixedStep(float seconds) override;

    // Counts the time from its making to its end as time spent in physics; one at each way in
    // (a step, a move, a query), for Physics::CumulativeNanoseconds.
    class Timed {
      public:
        Timed();
        ~Timed();
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;

      private:
        int64_t _start;
    };

  private:
    friend class ServiceRegistry;  // makes the world of each run
    PhysicsWorld();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace Engine
