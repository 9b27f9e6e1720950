/*
 * Small value types for positions, rotations, colours and boxes, all in float and passed by copy.
 * Rotations build on the vectors: AngleAxis makes a quaternion from an axis, Euler multiplies
 * three of those, and LookRotation derives three axes with cross products and hands them to
 * FromAxes. The rotation functions work with unit quaternions, and Normalized restores that length
 * where rounding or blending may have changed it. Degenerate input to the normalising functions
 * gives a fixed value, zero or identity, instead of NaN, and LookRotation relies on this to detect
 * parallel directions. Comparisons with == are exact, with no tolerance.
 */
#pragma once

#include <cmath>

namespace Engine {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vector2, Vector2) = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
    // The divisor must not be zero; Normalized tests the length before it divides, and
    // InverseScale has its own division.
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vector3, Vector3) = default;
    Vector3& operator+=(Vector3 b) { return *this = *this + b; }

    // Component-wise product and quotient, used to compose and undo scales.
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static Vector3 InverseScale(Vector3 a, Vector3 b) {
        // An axis scaled to zero cannot be recovered and gives 0 instead of infinity: (6, 4, 5) by
        // (2, 0, 1) gives (3, 0, 5).
        auto div = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
        return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
    }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order of the operands sets the sign: Cross(Up(), Forward()) is Right(), and swapping
    // them gives its negative.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    float Magnitude() const { return std::sqrt(Dot(*this, *this)); }
    Vector3 Normalized() const {
        float m = Magnitude();
        // Exactly Zero() for a vector too short to have a reliable direction, so callers can test
        // the result with ==.
        return m > 1e-6f ? *this / m : Zero();
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    // The unsigned angle between two directions, 0 to 180 degrees.
    static float Angle(Vector3 a, Vector3 b) {
        const float lengths = a.Magnitude() * b.Magnitude();
        if (lengths < 1e-15f)
            return 0;
        // Rounding can push the ratio slightly past 1 for parallel vectors, and acos would then
        // return NaN.
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Dot(a, b) / lengths));
        return std::acos(cosine) * 180.0f / 3.14159265358979f;
    }
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion Identity() { return {}; }

    // The right operand is applied first: (a * b) * v turns v by b and then by a. Swapping the
    // operands generally gives another rotation.
    friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // Rotates without building a matrix; q must be of unit length. For 90 degrees about Up(), q is
    // about (0, 0.707, 0, 0.707); with v = Forward(), t is (1.414, 0, 0), t * q.w is (1, 0, 0) and
    // the last term is (0, 0, -1), which sum to Right().
    friend Vector3 operator*(Quaternion q, Vector3 v) {
        Vector3 u{q.x, q.y, q.z};
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * q.w + Vector3::Cross(u, t);
    }
    friend constexpr bool operator==(Quaternion, Quaternion) = default;

    // The inverse of a unit quaternion.
    constexpr Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Quaternion Normalized() const {
        float m = std::sqrt(x * x + y * y + z * z + w * w);
        return m > 0 ? Quaternion{x / m, y / m, z / m, w / m} : Identity();
    }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Rotation by z, then x, then y degrees, the usual order for a walker's yaw and pitch.
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    static float Angle(Quaternion a, Quaternion b);
    // Along the shorter arc from a (t = 0) to b (t = 1); t is held to 0..1.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    // The rotation that turns Forward() to `forward` with Up() as near `up` as it can be.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    // The rotation of an orthonormal basis given by its right, up and forward axes.
    static Quaternion FromAxes(Vector3 right, Vector3 up, Vector3 forward);
};

inline Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees becomes about 0.785
    // radians. The axis may have any length above the limit in Normalized.
    float half = degrees * 3.14159265358979f / 360.0f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

inline Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    return AngleAxis(yDegrees, Vector3::Up()) * AngleAxis(xDegrees, Vector3::Right()) *
           AngleAxis(zDegrees, Vector3::Forward());
}

inline Quaternion Quaternion::FromAxes(Vector3 r, Vector3 u, Vector3 f) {
    // The columns of the rotation matrix are the axes; the usual trace-based conversion.
    const float trace = r.x + u.y + f.z;
    Quaternion q;
    // Each branch takes the root for a component that is not close to zero, since s divides the
    // others. A half turn about Up() has r = (-1, 0, 0), u = (0, 1, 0) and f = (0, 0, -1): the
    // trace is -1, the u.y branch gives s = 4, and q is (0, 1, 0, 0).
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
    } else if (r.x > u.y && r.x > f.z) {
        const float s = std::sqrt(1.0f + r.x - u.y - f.z) * 2;
        q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
    } else if (u.y > f.z) {
        const float s = std::sqrt(1.0f + u.y - r.x - f.z) * 2;
        q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
    } else {
        const float s = std::sqrt(1.0f + f.z - r.x - u.y) * 2;
        q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
    }
    return q.Normalized();
}

inline Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    const Vector3 f = forward.Normalized();
    if (f == Vector3::Zero())
        return Identity();
    Vector3 r = Vector3::Cross(up, f).Normalized();
    if (r == Vector3::Zero())  // looking straight along `up`: any right axis will do
        r = Vector3::Cross(Vector3::Forward(), f).Normalized();
    // Still zero when `forward` and `up` both lie along the Forward() axis, so a fixed right axis
    // is used.
    if (r == Vector3::Zero())
        r = Vector3::Right();
    // The up axis is computed anew from f and r, because the given `up` need not be at right
    // angles to `forward`.
    return FromAxes(r, Vector3::Cross(f, r), f);
}

inline float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped; this keeps the
    // result within 0 to 180 degrees.
    float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return dot >= 1.0f ? 0.0f : 2.0f * std::acos(dot) * 180.0f / 3.14159265358979f;
}

inline Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) {
        // Negating b leaves its rotation unchanged but puts it on the same side as a, which makes
        // the blend take the shorter arc.
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa = 1 - t, wb = t;
    // Nearly the same rotation: the straight blend is exact enough and avoids dividing by ~0.
    if (dot < 0.9995f) {
        const float angle = std::acos(dot);
        const float sine = std::sin(angle);
        // The weights keep the turning speed even over t. With dot = 0.5 the angle is 60 degrees,
        // and at t = 0.5 both weights are sin 30 / sin 60, about 0.577.
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                      a.w * wa + b.w * wb}
        .Normalized();
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend constexpr bool operator==(Vector4, Vector4) = default;
};

// The default is opaque black, the same as Black().
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend constexpr bool operator==(Color, Color) = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
};

// An axis-aligned box: its centre and half its size on each axis.
struct Bounds {
    Vector3 center;
    Vector3 extents;
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    Vector3 Size() const { return extents * 2.0f; }
    // Expects min to be no greater than max on each axis; otherwise the extents come out negative.
    static Bounds FromMinMax(Vector3 min, Vector3 max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
    // Grows to hold the point.
    void Encapsulate(Vector3 point) {
        // Worked out on the corners, since growth on one side moves the centre too: 0..4 on an
        // axis (centre 2, extent 2) with a point at 10 becomes centre 5, extent 5. A default box
        // is the single point at the origin, so growing from it keeps the origin inside.
        Vector3 lo = Min(), hi = Max();
        lo = {std::fmin(lo.x, point.x), std::fmin(lo.y, point.y), std::fmin(lo.z, point.z)};
        hi = {std::fmax(hi.x, point.x), std::fmax(hi.y, point.y), std::fmax(hi.z, point.z)};
        *this = FromMinMax(lo, hi);
    }
    void Encapsulate(const Bounds& other) {
        // The two opposite corners carry the lowest and highest value on each axis, so the other
        // six need no test.
        Encapsulate(other.Min());
        Encapsulate(other.Max());
    }
    friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace Engine
