/*
 * Answers rays, sweeps and overlaps by running Bullet's tests with callbacks that filter objects
 * and keep the hits. A hit names a Bullet object and an index, which PartOf turns into the
 * collider behind it, whether it stands alone or is part of a body's compound. The public queries
 * see triggers and solids alike, while a character controller's queries skip the controller and
 * whatever belongs to it. Nothing here synchronises the world, so Prepare must have run since the
 * last change.
 */
#include "platform/physics/internal/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/SceneObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"

// The physics world's queries on a prepared world: rays, overlaps, and what a character
// controller's move is made of.

namespace Engine {

using namespace PhysicsDetail;

namespace {

// Where a ray meets the box [lowest, highest]: the distance it leaves it at, or nothing.
std::optional<float> LeavesBox(Vector3 origin, Vector3 direction, Vector3 lowest, Vector3 highest) {
    // Each axis gives the stretch of the ray that lies between its two planes, and the box is met
    // where the three stretches overlap. Starting `enter` at 0 discards what lies behind the
    // origin. From x = -20 along +x, a box from -10 to 10 gives 10 and 30, so the ray leaves at
    // 30.
    float enter = 0;
    float leave = std::numeric_limits<float>::infinity();
    const float o[] = {origin.x, origin.y, origin.z};
    const float d[] = {direction.x, direction.y, direction.z};
    const float lo[] = {lowest.x, lowest.y, lowest.z};
    const float hi[] = {highest.x, highest.y, highest.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Along an axis the ray hardly moves on, dividing would give huge or undefined values; it
        // is enough that the origin lies between the planes.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return std::nullopt;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        // A ray going the negative way meets the high plane first.
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return std::nullopt;
    }
    return leave;
}

}  // namespace

// What a character controller's queries pass through: itself, its object's colliders, its
// object's rigid body; with `solidOnly`, triggers too.
bool PhysicsWorld::Impl::PassesThrough(const ColliderSlot& mover, const Entry* entry,
                                       bool solidOnly) {
    // An object with no entry has no collider to report, so it is passed through like the mover
    // itself.
    if (!entry || entry == &mover)
        return true;
    // Static colliders have no family, so the null check keeps a mover without a rigid body from
    // passing through all of them.
    if (mover.family && entry->family == mover.family)
        return true;
    // This must come before the cast below, which holds for collider entries alone. A body of
    // another family is solid, as triggers never become parts of one.
    if (entry->isBody)
        return false;
    const auto& slot = static_cast<const ColliderSlot&>(*entry);
    return slot.collider->Owner() == mover.collider->Owner() ||
           (solidOnly && slot.collider->IsTrigger());
}

// Keeps the nearest hit that really opposes the motion. Bullet skips shapes beyond
// m_closestHitFraction, so a rejected hit must leave that value as it was, or it would hide a wall
// further on.
struct PhysicsWorld::Impl::SweepCallback final : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const ColliderSlot& mover, const btVector3& direction)
        : mover(mover), direction(direction) {
        m_collisionFilterGroup = kQueryGroup;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ConvexResultCallback::needsCollision(proxy) &&
               !PassesThrough(
                   mover, EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), true);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override {
        // Some shapes report the normal in the hit object's own axes; turning it to world axes is
        // needed before it is compared with the direction.
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                     result.m_hitNormalLocal;
        // A normal of no length cannot be normalized and says nothing of which way the surface
        // faces.
        if (normal.length2() < 1e-12f)
            return m_closestHitFraction;
        normal.normalize();
        // Touching what it moves along or away from stops nothing.
        if (normal.dot(direction) > -1e-3f)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        object = result.m_hitCollisionObject;
        // For a compound this is the child's index, which PartOf needs. Without shape info it is
        // -1, which names no part of a body but does no harm for a lone collider.
        index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        hitNormal = normal;
        hitPoint = result.m_hitPointLocal;
        return result.m_hitFraction;
    }
    const ColliderSlot& mover;
    btVector3 direction;
    const btCollisionObject* object = nullptr;
    int index = -1;
    btVector3 hitNormal;
    btVector3 hitPoint;
};

// Keeps the nearest hit along a ray, leaving out what `passes` accepts. The predicate makes one
// callback serve both the open raycast and the controller's ray.
struct PhysicsWorld::Impl::RayCallback final : btCollisionWorld::RayResultCallback {
    explicit RayCallback(std::function<bool(const Entry*)> passes) : passes(std::move(passes)) {
        m_collisionFilterGroup = kQueryGroup;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return RayResultCallback::needsCollision(proxy) &&
               !passes(EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        // Bullet offers hits no further than the closest so far, so each one replaces the last.
        // Setting m_collisionObject is what makes hasHit() true.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        normal = normalInWorldSpace
                     ? result.m_hitNormalLocal
                     : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        return result.m_hitFraction;
    }
    std::function<bool(const Entry*)> passes;
    int index = -1;
    btVector3 normal;
};

// Everything whose shape comes within 0 of the probe's, nearest contact each.
struct PhysicsWorld::Impl::ContactCallback final : btCollisionWorld::ContactResultCallback {
    // Gathers all the contact points without choosing among them, since one collider can give
    // several; Overlapping picks the deepest afterwards. The probe is held by reference and must
    // outlive the callback.
    ContactCallback(const btCollisionObject& probe, std::function<bool(const Entry*)> passes)
        : probe(probe), passes(std::move(passes)) {
        m_collisionFilterGroup = kQueryGroup;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ContactResultCallback::needsCollision(proxy) &&
               !passes(EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int,
                             int firstIndex, const btCollisionObjectWrapper* second, int,
                             int secondIndex) override {
        // Bullet also reports points that are near but still apart, and those are no overlap.
        if (point.getDistance() > 0)
            return 0;
        // Bullet may hand the pair over in either order, so the probe is looked for by address.
        // The hit then describes the other object, with its normal pointing at the probe.
        const bool probeFirst = first->getCollisionObject() == &probe;
        Found hit;
        hit.object = probeFirst ? second->getCollisionObject() : first->getCollisionObject();
        hit.index = probeFirst ? secondIndex : firstIndex;
        hit.distance = point.getDistance();
        // Bullet's normal points from the second object towards the first.
        hit.normal = FromBullet(probeFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
        hit.point =
            FromBullet(probeFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
        found.push_back(hit);
        return 0;
    }
    struct Found {
        const btCollisionObject* object;
        int index;
        float distance;
        Vector3 normal;
        Vector3 point;
    };
    const btCollisionObject& probe;
    std::function<bool(const Entry*)> passes;
    std::vector<Found> found;
};

// Every collider the shape at `frame` overlaps or touches, the deepest contact each.
std::vector<PhysicsWorld::Touch> PhysicsWorld::Impl::Overlapping(
    btCollisionShape& shape, const btTransform& frame, std::function<bool(const Entry*)> passes) {
    // The probe is never added to the world, so it disturbs no contacts and cannot be found by its
    // own test.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(frame);
    ContactCallback callback(probe, std::move(passes));
    world.contactTest(&probe, callback);
    // Keyed by id, so a collider touched at several points appears once, and the result comes in
    // the order the colliders were added.
    std::map<uint64_t, Touch> nearest;
    for (const auto& hit : callback.found) {
        const ColliderSlot* slot = PartOf(hit.object, hit.index);
        if (!slot)
            continue;
        auto [it, added] = nearest.try_emplace(
            slot->id, Touch{slot->collider, hit.distance, hit.point, hit.normal});
        // Distances are negative inside, so the smaller one is the deeper: -0.3 replaces -0.1.
        if (!added && hit.distance < it->second.distance)
            it->second = Touch{slot->collider, hit.distance, hit.point, hit.normal};
    }
    std::vector<Touch> touches;
    for (auto& [id, touch] : nearest)
        touches.push_back(touch);
    return touches;
}

std::vector<PhysicsWorld::Touch> PhysicsWorld::Impl::Near(const ColliderSlot& mover,
                                                          Vector3 center) {
    // A controller whose capsule has no size has no probe and touches nothing.
    if (!mover.probe)
        return {};
    const float reach = mover.character->TouchReach();
    std::vector<Touch> touches =
        Overlapping(*mover.probe, Frame(center, Quaternion::Identity()),
                    [&mover](const Entry* entry) { return PassesThrough(mover, entry, false); });
    // The probe is the capsule grown by the reach, so adding the reach gives the gap to the
    // capsule itself. With a reach of 0.1, a probe depth of -0.03 is a gap of 0.07, and -0.12 is
    // an overlap of 0.02.
    for (Touch& touch : touches)
        touch.distance += reach;
    return touches;
}

// The controller must have been added: at() throws std::out_of_range for one that is not here.
PhysicsWorld::Impl::ColliderSlot& PhysicsWorld::Impl::SlotOf(const CharacterController& mover) {
    return *slotOf.at(&mover);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 unitDirection, float maxDistance,
                           RaycastHit& hit) {
    // A ray of no end stops where the world does.
    btVector3 lowest, highest;
    // Multiplying the direction by an infinite distance would give an end point that is not
    // finite. The ray is cut instead where it leaves the bounds the broadphase has for all
    // objects.
    _impl->broadphase.getBroadphaseAabb(lowest, highest);
    const std::optional<float> leaves =
        LeavesBox(origin, unitDirection, FromBullet(lowest), FromBullet(highest));
    if (!leaves)
        return false;
    // The extra 1 keeps a surface lying right on the bounds from being missed through rounding. An
    // endless ray that leaves the bounds at 30 is cast 31 long, while one limited to 5 stays 5.
    const float length = std::min(maxDistance, *leaves + 1.0f);
    if (length <= 0)
        return false;
    Impl::RayCallback callback([](const Entry* entry) { return entry == nullptr; });
    const Vector3 end = origin + unitDirection * length;
    _impl->world.rayTest(ToBullet(origin), ToBullet(end), callback);
    if (!callback.hasHit())
        return false;
    // From here on each failure returns before `hit` is written, which keeps the promise to leave
    // it alone.
    const Impl::ColliderSlot* slot = _impl->PartOf(callback.m_collisionObject, callback.index);
    if (!slot)
        return false;
    hit.collider = slot->collider;
    // The fraction is of the shortened ray, not of maxDistance: 0.5 on a cast of 31 is 15.5.
    hit.distance = callback.m_closestHitFraction * length;
    hit.point = origin + unitDirection * hit.distance;
    hit.normal = FromBullet(callback.normal.normalized());
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius) {
    // A radius of 0 is allowed and asks about a point, so the sphere is given the smallest size in
    // use here.
    btSphereShape sphere(std::max(radius, kNoSize));
    std::vector<Collider*> colliders;
    for (const Touch& touch :
         _impl->Overlapping(sphere, Frame(center, Quaternion::Identity()),
                            [](const Entry* entry) { return entry == nullptr; }))
        colliders.push_back(touch.collider);
    return colliders;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents,
                                                Quaternion rotation) {
    btBoxShape box(ToBullet(halfExtents));
    box.setMargin(0);  // exactly the box asked for, corners and all
    std::vector<Collider*> colliders;
    for (const Touch& touch : _impl->Overlapping(box, Frame(center, rotation),
                                                 [](const Entry* e) { return e == nullptr; }))
        colliders.push_back(touch.collider);
    return colliders;
}

std::optional<PhysicsWorld::Touch> PhysicsWorld::Sweep(const CharacterController& mover,
                                                       Vector3 from, Vector3 unitDirection,
                                                       float distance) {
    const Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    // A controller of no size has nothing to sweep, and a sweep of no length has no direction to
    // be stopped in.
    if (!slot.skinned || distance <= 0)
        return std::nullopt;
    // The cast is sound because BuildShape makes `skinned` as a capsule and nothing else.
    auto* capsule = static_cast<btConvexShape*>(slot.skinned.get());
    const btVector3 direction = ToBullet(unitDirection);
    Impl::SweepCallback callback(slot, direction);
    // Both ends have the identity rotation, so the capsule stays upright and does not turn on its
    // way.
    btTransform start(btQuaternion::getIdentity(), ToBullet(from));
    btTransform end(btQuaternion::getIdentity(), ToBullet(from + unitDirection * distance));
    _impl->world.convexSweepTest(capsule, start, end, callback);
    // The callback's own pointer is tested rather than hasHit(), as it is set for accepted hits
    // alone.
    if (!callback.object)
        return std::nullopt;
    const Impl::ColliderSlot* other = _impl->PartOf(callback.object, callback.index);
    if (!other)
        return std::nullopt;
    // A fraction of 0.25 on a sweep of 2 means the skin meets the surface after 0.5.
    return Touch{other->collider, callback.m_closestHitFraction * distance,
                 FromBullet(callback.hitPoint), FromBullet(callback.hitNormal)};
}

// Unlike Raycast this does not shorten the ray to the world's bounds, so `distance` has to be
// finite. Triggers and the mover's own family are passed through, as in Sweep.
std::optional<PhysicsWorld::Touch> PhysicsWorld::Ray(const CharacterController& mover,
                                                     Vector3 origin, Vector3 unitDirection,
                                                     float distance) {
    const Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    Impl::RayCallback callback(
        [&slot](const Entry* entry) { return Impl::PassesThrough(slot, entry, true); });
    _impl->world.rayTest(ToBullet(origin), ToBullet(origin + unitDirection * distance), callback);
    if (!callback.hasHit())
        return std::nullopt;
    const Impl::ColliderSlot* other = _impl->PartOf(callback.m_collisionObject, callback.index);
    if (!other)
        return std::nullopt;
    const float along = callback.m_closestHitFraction * distance;
    return Touch{other->collider, along, origin + unitDirection * along,
                 FromBullet(callback.normal.normalized())};
}

std::vector<PhysicsWorld::Touch> PhysicsWorld::Near(const CharacterController& mover,
                                                    Vector3 center) {
    return _impl->Near(_impl->SlotOf(mover), center);
}

}  // namespace Engine
