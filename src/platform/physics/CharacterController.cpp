#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/FieldChecks.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/ShapeScaling.h"

namespace Engine {
namespace {

using PhysicsFields::Accessor;
using Touch = PhysicsWorld::Touch;

constexpr Vector3 kUp = Vector3::Up();
constexpr Vector3 kDown{0, -1, 0};
// Below this a length is none at all.
constexpr float kTiny = 1e-5f;
// A move stops this short of what it meets, so that the next one never starts inside it.
constexpr float kGap = 0.002f;
// Something this far beyond the end of a move is met too: touching, though not in the way.
constexpr float kFeel = 0.01f;
// Slide iterations a move makes at most: enough for a corner of two walls and a floor.
constexpr int kMaxSlides = 4;

Vector3 Level(Vector3 v) {
    return {v.x, 0, v.z};
}

// One move of one controller: the capsule's centre goes up (by the motion's rise, or a step),
// across (sliding along what it meets) and down (by the motion's fall, and what a step rose).
// The capsule moves with its skin around it, so it stays the skin's width off what it meets.
class Walk {
  public:
    Walk(PhysicsWorld& world, const CharacterController& mover, float radius, float cosSlopeLimit)
        : _world(world), _mover(mover), _radius(radius), _cosSlopeLimit(cosSlopeLimit) {}

    // Moves `position` up to `distance` along `direction`, as far as the skin lets it.
    std::optional<Touch> Travel(Vector3& position, Vector3 direction, float distance) {
        std::optional<Touch> hit = _world.Sweep(_mover, position, direction, distance + kFeel);
        if (!hit) {
            position += direction * distance;
            return std::nullopt;
        }
        position += direction * std::clamp(hit->distance - kGap, 0.0f, distance);
        return hit;
    }

    // Whether a contact is ground to walk on: not steeper than the slope limit, and not above
    // `stepTop` (a ledge's edge met from the side is a wall, however its rounded corner faces).
    bool IsWalkable(const Touch& touch, float stepTop) const {
        return touch.normal.y >= _cosSlopeLimit && touch.point.y <= stepTop;
    }

    // Moves across by `motion`, sliding along what it meets; answers whether a wall stopped it.
    bool Slide(Vector3& position, Vector3 motion, float stepTop, CollisionFlags& flags) {
        const Vector3 wanted = motion;
        Vector3 planes[kMaxSlides];
        int planeCount = 0;
        bool blocked = false;
        for (int slide = 0; slide < kMaxSlides; ++slide) {
            const float length = motion.Magnitude();
            if (length < kTiny)
                break;
            const Vector3 direction = motion / length;
            const Vector3 start = position;
            std::optional<Touch> hit = Travel(position, direction, length);
            if (!hit)
                break;
            Vector3 normal = hit->normal;
            if (IsWalkable(*hit, stepTop)) {
                flags |= CollisionFlags::Below;
            } else {
                // A wall, or a slope too steep: slide along it without climbing it.
                flags |= normal.y < -_cosSlopeLimit ? CollisionFlags::Above : CollisionFlags::Sides;
                blocked = true;
                normal = Level(normal).Normalized();
                if (normal == Vector3::Zero())
                    break;
            }
            const Vector3 left = motion - (position - start);
            motion = left - normal * Vector3::Dot(left, normal);
            // In a corner the way on is along both planes, or there is none.
            for (int i = 0; i < planeCount; ++i) {
                if (Vector3::Dot(motion, planes[i]) < -kTiny) {
                    const Vector3 crease = Vector3::Cross(planes[i], normal).Normalized();
                    motion = crease * Vector3::Dot(left, crease);
                    break;
                }
            }
            planes[planeCount++] = normal;
            if (Vector3::Dot(motion, wanted) <= 0)
                break;
        }
        return blocked;
    }

    // Whether the controller can stand where a step brought it down onto `ground`. A rounded
    // contact on a ledge's edge leans like a steep slope, so a leaning contact is judged by the
    // surface just beyond it in the walking direction: the ledge's top, or the slope itself.
    bool CanStandOn(const Touch& ground, Vector3 walkingDirection) {
        if (ground.normal.y >= _cosSlopeLimit)
            return true;
        const float reach = std::min(0.05f, _radius * 0.5f);
        const Vector3 above = ground.point + kUp * reach + walkingDirection * reach;
        std::optional<Touch> surface = _world.Ray(_mover, above, kDown, reach * 2);
        return surface && surface->normal.y >= _cosSlopeLimit;
    }

  private:
    PhysicsWorld& _world;
    const CharacterController& _mover;
    float _radius;
    float _cosSlopeLimit;
};

}  // namespace

void CharacterController::SetRadius(float radius) {
    _radius = PhysicsFields::Positive(radius, "radius");
    Changed();
}

void CharacterController::SetHeight(float height) {
    _height = PhysicsFields::NonNegative(height, "height");
    Changed();
}

void CharacterController::SetCenter(Vector3 center) {
    _center = PhysicsFields::Finite(center, "center");
    Changed();
}

void CharacterController::SetStepOffset(float stepOffset) {
    _stepOffset = PhysicsFields::NonNegative(stepOffset, "stepOffset");
}

void CharacterController::SetSlopeLimit(float degrees) {
    if (!std::isfinite(degrees) || degrees < 0 || degrees > 180)
        throw ArgumentOutOfRangeException("slopeLimit",
                                          "The slope limit must be from 0 to 180 degrees.");
    _slopeLimit = degrees;
}

void CharacterController::SetSkinWidth(float skinWidth) {
    _skinWidth = PhysicsFields::NonNegative(skinWidth, "skinWidth");
    Changed();
}

void CharacterController::SetMinMoveDistance(float distance) {
    _minMoveDistance = PhysicsFields::NonNegative(distance, "minMoveDistance");
}

CharacterController::Capsule CharacterController::WorldCapsule() const {
    const Transform& transform = GetTransform();
    const auto size = ShapeScaling::CapsuleSize(_radius, _height, 1, transform.LossyScale());
    return {transform.TransformPoint(_center), size.radius, size.height};
}

Bounds CharacterController::WorldBounds() const {
    const Capsule capsule = WorldCapsule();
    return {capsule.center, {capsule.radius, capsule.height * 0.5f, capsule.radius}};
}

CollisionFlags CharacterController::Move(Vector3 motion) {
    if (!PhysicsFields::IsFinite(motion))
        throw ArgumentException("The motion must be finite.", "motion");
    if (!IsActiveAndEnabled()) {
        Log::Error(
            "CharacterController.Move was called on a controller that is switched off or "
            "not in an active object.");
        return CollisionFlags::None;
    }
    if (motion.Magnitude() < _minMoveDistance)
        return _flags;

    const PhysicsWorld::Timed timed;
    PhysicsWorld& world = PhysicsWorld::Current();
    world.Prepare();
    const Capsule capsule = WorldCapsule();
    const Vector3 start = capsule.center;
    const float cosSlopeLimit = std::cos(_slopeLimit * 3.14159265358979f / 180.0f);
    Walk walk(world, *this, capsule.radius, cosSlopeLimit);

    const float rise = std::max(motion.y, 0.0f);
    const float fall = std::max(-motion.y, 0.0f);
    const Vector3 across = Level(motion);
    const Vector3 acrossDirection = across.Normalized();
    // Contacts above this are the sides of what it stands before, not ground: the step's reach
    // over the ground it starts on, or the lower half-ball's walkable part, whichever is higher.
    const float bottom = start.y - capsule.height * 0.5f;
    const float stepTop = std::max(bottom - _skinWidth + _stepOffset,
                                   bottom + capsule.radius * (1 - std::max(cosSlopeLimit, 0.0f))) +
                          0.001f;

    // Up, across, down.
    CollisionFlags flags = CollisionFlags::None;
    Vector3 position = start;
    if (rise > 0 && walk.Travel(position, kUp, rise))
        flags |= CollisionFlags::Above;
    const bool blocked = walk.Slide(position, across, stepTop, flags);
    if (walk.Travel(position, kDown, fall))
        flags |= CollisionFlags::Below;

    // Stopped by something while walking on the ground: try stepping up onto it, and keep the
    // step if it gets further and ends on ground to stand on, no higher than the step reaches.
    if (blocked && rise == 0 && _stepOffset > 0 && IsGrounded()) {
        CollisionFlags stepFlags = CollisionFlags::None;
        Vector3 stepped = start;
        walk.Travel(stepped, kUp, _stepOffset);
        const float climbed = stepped.y - start.y;
        walk.Slide(stepped, across, stepTop, stepFlags);
        std::optional<Touch> ground = walk.Travel(stepped, kDown, climbed + fall);
        if (ground)
            stepFlags |= CollisionFlags::Below;
        const float gained = Vector3::Dot(stepped - position, acrossDirection);
        const bool rose = stepped.y > start.y + kTiny;
        if (gained > kTiny && (!rose || (ground && ground->point.y <= stepTop &&
                                         walk.CanStandOn(*ground, acrossDirection)))) {
            position = stepped;
            flags = stepFlags;
        }
    }

    // Back out of what came closer than the skin (something that moved into it); then what it
    // touches there.
    std::vector<Touch> near = world.Near(*this, position);
    for (int pass = 0; pass < 3; ++pass) {
        Vector3 push;
        for (const Touch& touch : near) {
            const float missing = _skinWidth - kFeel - touch.distance;
            if (touch.collider->IsTrigger() || missing <= 0)
                continue;
            // Each contact adds only what the pushes so far have not already given it.
            const float given = Vector3::Dot(push, touch.normal);
            if (given < missing + kGap)
                push += touch.normal * (missing + kGap - given);
        }
        if (push == Vector3::Zero())
            break;
        position += push;
        near = world.Near(*this, position);
    }

    Transform& transform = GetTransform();
    const uint64_t beforeMoving = Transform::AnyChangeVersion();
    transform.SetPosition(transform.Position() + (position - start));
    const float seconds = Time::DeltaTime();
    _velocity = seconds > 0 ? (position - start) / seconds : Vector3::Zero();
    _flags = flags;
    world.Moved(*this, position, near, beforeMoving);
    return flags;
}

void CharacterController::VisitOwnFields(FieldVisitor& visitor) {
    using Self = CharacterController;
    VisitColliderFields(visitor);
    visitor.Property("radius", Accessor(this, &Self::Radius, &Self::SetRadius));
    visitor.Property("height", Accessor(this, &Self::Height, &Self::SetHeight));
    visitor.Property("center", Accessor(this, &Self::Center, &Self::SetCenter));
    visitor.Property("stepOffset", Accessor(this, &Self::StepOffset, &Self::SetStepOffset));
    visitor.Property("slopeLimit", Accessor(this, &Self::SlopeLimit, &Self::SetSlopeLimit));
    visitor.Property("skinWidth", Accessor(this, &Self::SkinWidth, &Self::SetSkinWidth));
    visitor.Property("minMoveDistance",
                     Accessor(this, &Self::MinMoveDistance, &Self::SetMinMoveDistance));
}

}  // namespace Engine
