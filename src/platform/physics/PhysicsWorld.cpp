/*
 * Advances the simulation by one fixed step and keeps the clock of time spent on it. A step lines
 * Bullet's bodies up with the components, hands them gravity, forces and drag, lets Bullet move
 * them, and writes the results back to transforms and velocities. It then compares the contacts it
 * finds with those remembered from before and sends out what began or ended. Those calls come
 * last, because a receiver may change the world.
 */
#include "platform/physics/internal/PhysicsWorldImpl.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"

// The physics world itself: one for each run of the engine, its Bullet world and its fixed
// steps. Its other parts are in PhysicsWorldSync.cpp, PhysicsWorldContacts.cpp and
// PhysicsWorldQueries.cpp.

namespace Engine {

using namespace PhysicsDetail;

namespace PhysicsDetail {

// Refuses pairs of one family first, so that the parts of a rigid body never push each other. Two
// static objects are refused as well, while a pair with a kinematic object in it is kept unless
// one side rules the other out.
bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    const Entry* first = EntryOf(a);
    const Entry* second = EntryOf(b);
    if (first && second && first->family && first->family == second->family)
        return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject())
        return (a->isKinematicObject() || b->isKinematicObject()) && a->checkCollideWith(b) &&
               b->checkCollideWith(a);
    return btCollisionDispatcher::needsCollision(a, b);
}

}  // namespace PhysicsDetail

PhysicsWorld::Impl::Impl() {
    // Bullet then refreshes the bounds of active objects alone, so code that moves a sleeping
    // object by hand must call updateSingleAabb.
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, 0, 0));  // each body gets its own
}

PhysicsWorld::Impl::~Impl() {
    // Bullet holds plain pointers to these objects, so they leave its world before the slots that
    // own them are destroyed.
    for (auto& slot : colliders)
        TakeOut(*slot);
    for (auto& body : bodies)
        TakeOut(*body);
}

void PhysicsWorld::Impl::Step(float seconds) {
    Prepare();
    const Vector3 gravity = Physics::Gravity();
    for (auto& body : bodies) {
        if (!body->dynamic || !body->inWorld)
            continue;
        Rigidbody& settings = *body->body;
        btRigidBody& object = *body->object;
        const Vector3 pull = settings.UseGravity() ? gravity : Vector3::Zero();
        // Woken on a change only: waking at each step would keep a resting body from ever falling
        // asleep.
        if (pull != body->gravity) {
            body->gravity = pull;
            object.activate(true);
        }
        object.setGravity(ToBullet(pull));
        if (settings._pendingForce != Vector3::Zero()) {
            object.applyCentralForce(ToBullet(settings._pendingForce));
            object.activate(true);
        }
        // With a drag of 1 and a step of 0.02 s the velocity is divided by 1.02; the division
        // cannot turn the motion round, however large the drag.
        if (settings.Drag() > 0)
            object.setLinearVelocity(object.getLinearVelocity() / (1 + settings.Drag() * seconds));
    }
    // Cleared for kinematic bodies too, so that a force given to one does not act later when it
    // turns dynamic.
    for (auto& body : bodies)
        body->body->_pendingForce = Vector3::Zero();

    // With 0 substeps Bullet advances by exactly the time given, without interpolating.
    world.stepSimulation(seconds, 0, seconds);

    const uint64_t beforeWriting = Transform::AnyChangeVersion();
    std::vector<const SceneObject*> written;
    for (auto& body : bodies) {
        if (!body->dynamic || !body->inWorld)
            continue;
        Rigidbody& settings = *body->body;
        const btRigidBody& object = *body->object;
        // Read before the sleep check, so that a body that has come to rest reports its final
        // velocity.
        settings._velocity = FromBullet(object.getLinearVelocity());
        if (!object.isActive())
            continue;
        Transform& transform = settings.GetTransform();
        const btTransform& frame = object.getWorldTransform();
        transform.SetPosition(FromBullet(frame.getOrigin()));
        transform.SetRotation(RotationOf(frame));
        // As the next sync would read it, so that only a move by hand counts as one; and the
        // version written, so that the next sync need not read it again.
        const WorldPose pose = PoseOf(*settings.Owner());
        body->position = body->nowPosition = pose.position;
        body->rotation = body->nowRotation = pose.rotation;
        body->poseVersion = VersionOf(*settings.Owner());
        written.push_back(settings.Owner());
    }
    MovedItself(written, beforeWriting);

    Contacts found;
    FindContacts(found);
    std::vector<Notice> notices;
    Settle(
        found, [](const ContactKey&) { return true; }, notices);
    Deliver(notices);
}

PhysicsWorld& PhysicsWorld::Current() {
    if (Runtime::Exists())
        return Runtime::Current().Service<PhysicsWorld>();
    // Without an engine running (a tool, a query on its own) one world serves the process.
    static PhysicsWorld detached;
    return detached;
}

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
    RegisterPhysicsComponentTypes();
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::FixedStep(float seconds) {
    const Timed timed;
    _impl->Step(seconds);
}

namespace {

std::atomic<int64_t> g_physicsNanoseconds{0};

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PhysicsWorld::Timed::Timed() : _start(SteadyNanoseconds()) {}

PhysicsWorld::Timed::~Timed() {
    g_physicsNanoseconds.fetch_add(SteadyNanoseconds() - _start, std::memory_order_relaxed);
}

int64_t Physics::CumulativeNanoseconds() {
    return g_physicsNanoseconds.load(std::memory_order_relaxed);
}

}  // namespace Engine
