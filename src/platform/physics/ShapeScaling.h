#pragma once

#include <algorithm>
#include <cmath>

#include "platform/engine/Math.h"

// How the colliders' sizes follow their object's lossy scale, for the world's shapes and the
// colliders' bounds alike.
namespace Engine::ShapeScaling {

inline Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

inline float Axis(Vector3 v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

inline Vector3 UnitAxis(int axis) {
    return axis == 0 ? Vector3::Right() : axis == 1 ? Vector3::Up() : Vector3::Forward();
}

inline Vector3 BoxHalfExtents(Vector3 size, Vector3 scale) {
    return Vector3::Scale(size, Abs(scale)) * 0.5f;
}

inline float SphereRadius(float radius, Vector3 scale) {
    const Vector3 a = Abs(scale);
    return radius * std::max({a.x, a.y, a.z});
}

// A capsule along `axis`: the radius follows the larger of the other two scales, the height its
// own axis's, and the height is never less than the width.
struct Capsule {
    float radius;
    float height;
};
inline Capsule CapsuleSize(float radius, float height, int axis, Vector3 scale) {
    const Vector3 a = Abs(scale);
    const float across = axis == 0   ? std::max(a.y, a.z)
                         : axis == 1 ? std::max(a.x, a.z)
                                     : std::max(a.x, a.y);
    const float r = radius * across;
    return {r, std::max(height * Axis(a, axis), 2 * r)};
}

// The world box around a box of half size `half` centred at `center` and turned by `rotation`.
inline Bounds TurnedBox(Vector3 center, Quaternion rotation, Vector3 half) {
    const Vector3 x = Abs(rotation * Vector3(half.x, 0, 0));
    const Vector3 y = Abs(rotation * Vector3(0, half.y, 0));
    const Vector3 z = Abs(rotation * Vector3(0, 0, half.z));
    return {center, x + y + z};
}

}  // namespace Engine::ShapeScaling
