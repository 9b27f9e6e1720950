#pragma once

#include "platform/engine/Math.h"
#include "platform/physics/Collider.h"

namespace Engine {

// Where the last move of a character controller touched something.
enum class CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };

constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
    return a = a | b;
}

// A walker's upright capsule that moves only when told to (Move), sliding along what it meets
// and stepping up onto what is low enough; physics steps never move it, and it keeps SkinWidth
// away from everything it touches, so it rests that far above the ground. Its capsule stays
// upright whatever the object's rotation: Center is in the object's space, the radius scales
// with the larger of the object's x and z scales, the height with its y scale. Dynamic bodies
// bump into it as into a kinematic one.
class CharacterController final : public Collider {
  public:
    // Above 0 and finite, else ArgumentOutOfRangeException.
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    // From end to end, never less than the width; at least 0 and finite.
    float Height() const { return _height; }
    void SetHeight(float height);
    Vector3 Center() const { return _center; }
    void SetCenter(Vector3 center);
    // The highest ledge it walks up onto; at least 0 and finite.
    float StepOffset() const { return _stepOffset; }
    void SetStepOffset(float stepOffset);
    // The steepest slope, in degrees from level, it walks up and counts as ground; 0 to 180.
    float SlopeLimit() const { return _slopeLimit; }
    void SetSlopeLimit(float degrees);
    // The gap it keeps from what it touches; at least 0 and finite.
    float SkinWidth() const { return _skinWidth; }
    void SetSkinWidth(float skinWidth);
    // A move shorter than this is not made (the last move's outcome stands); at least 0.
    float MinMoveDistance() const { return _minMoveDistance; }
    void SetMinMoveDistance(float distance);

    // Moves the object's transform at once by `motion` (world units), as far as every other
    // solid collider lets it: static, kinematic and dynamic ones alike, not its own object's nor
    // its own object's rigid body's. Contacts it begins or ends are reported at once. A motion
    // that is not finite is an ArgumentException; on a controller that is switched off or not in
    // an active object it logs an error and does nothing.
    CollisionFlags Move(Vector3 motion);
    // Whether the last move touched ground below.
    bool IsGrounded() const { return (_flags & CollisionFlags::Below) != CollisionFlags::None; }
    // What the last move covered, per second of that frame.
    Vector3 Velocity() const { return _velocity; }

    Bounds WorldBounds() const override;
    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    friend class PhysicsWorld;

    // The capsule as scaled: its centre in the world, radius and height.
    struct Capsule {
        Vector3 center;
        float radius;
        float height;
    };
    Capsule WorldCapsule() const;
    // Others within this of the capsule count as touching it: the gap it keeps, and a little
    // more for rounding.
    float TouchReach() const { return _skinWidth * 1.25f + 0.001f; }

    float _radius = 0.5f;
    float _height = 2.0f;
    Vector3 _center;
    float _stepOffset = 0.3f;
    float _slopeLimit = 45.0f;
    float _skinWidth = 0.08f;
    float _minMoveDistance = 0.001f;
    CollisionFlags _flags = CollisionFlags::None;
    Vector3 _velocity;
};

}  // namespace Engine
