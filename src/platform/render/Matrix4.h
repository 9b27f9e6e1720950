#pragma once

#include <array>
#include <cmath>

#include "platform/engine/Math.h"

namespace Engine {

// A 4x4 matrix in the column-major order OpenGL reads. World space is left-handed (x right,
// y up, z forward); the view matrix turns it into OpenGL's right-handed eye space.
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& At(int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
    float At(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
        Matrix4 r;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.At(row, k) * b.At(k, column);
                r.At(row, column) = sum;
            }
        }
        return r;
    }
    Vector4 operator*(Vector4 v) const {
        auto row = [&](int r) {
            return At(r, 0) * v.x + At(r, 1) * v.y + At(r, 2) * v.z + At(r, 3) * v.w;
        };
        return {row(0), row(1), row(2), row(3)};
    }

    // Translation, then rotation, then scale, as a transform places its object.
    static Matrix4 Pose(Vector3 position, Quaternion rotation, Vector3 scale) {
        Matrix4 r;
        const Vector3 axes[3] = {rotation * Vector3{scale.x, 0, 0},
                                 rotation * Vector3{0, scale.y, 0},
                                 rotation * Vector3{0, 0, scale.z}};
        for (int column = 0; column < 3; ++column) {
            r.At(0, column) = axes[column].x;
            r.At(1, column) = axes[column].y;
            r.At(2, column) = axes[column].z;
        }
        r.At(0, 3) = position.x;
        r.At(1, 3) = position.y;
        r.At(2, 3) = position.z;
        return r;
    }
    // From world space into the eye space of a viewer at `position` turned by `rotation`: the
    // viewer's forward becomes -z.
    static Matrix4 View(Vector3 position, Quaternion rotation) {
        const Quaternion inverse = rotation.Inverse();
        Matrix4 r;
        const Vector3 axes[3] = {inverse * Vector3::Right(), inverse * Vector3::Up(),
                                 inverse * Vector3::Forward()};
        const Vector3 moved = inverse * (-position);
        for (int column = 0; column < 3; ++column) {
            r.At(0, column) = axes[column].x;
            r.At(1, column) = axes[column].y;
            r.At(2, column) = -axes[column].z;
        }
        r.At(0, 3) = moved.x;
        r.At(1, 3) = moved.y;
        r.At(2, 3) = -moved.z;
        return r;
    }
    static Matrix4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
        const float f = 1.0f / std::tan(fovYDegrees * 3.14159265358979f / 360.0f);
        Matrix4 r;
        r.m.fill(0);
        r.At(0, 0) = f / aspect;
        r.At(1, 1) = f;
        r.At(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
        r.At(2, 3) = 2 * farPlane * nearPlane / (nearPlane - farPlane);
        r.At(3, 2) = -1;
        return r;
    }
    // The same views for a depth range of 0 to 1 reversed: the near plane at 1, the far plane at
    // 0. With a floating-point depth buffer the precision then follows the distance (about 10^-7
    // of it everywhere) instead of being spent next to the near plane.
    static Matrix4 ReversedPerspective(float fovYDegrees, float aspect, float nearPlane,
                                       float farPlane) {
        Matrix4 r = Perspective(fovYDegrees, aspect, nearPlane, farPlane);
        r.At(2, 2) = nearPlane / (farPlane - nearPlane);
        r.At(2, 3) = farPlane * nearPlane / (farPlane - nearPlane);
        return r;
    }
    static Matrix4 ReversedOrthographic(float left, float right, float bottom, float top,
                                        float nearPlane, float farPlane) {
        Matrix4 r = Orthographic(left, right, bottom, top, nearPlane, farPlane);
        r.At(2, 2) = 1 / (farPlane - nearPlane);
        r.At(2, 3) = farPlane / (farPlane - nearPlane);
        return r;
    }
    static Matrix4 Orthographic(float left, float right, float bottom, float top, float nearPlane,
                                float farPlane) {
        Matrix4 r;
        r.At(0, 0) = 2 / (right - left);
        r.At(1, 1) = 2 / (top - bottom);
        r.At(2, 2) = -2 / (farPlane - nearPlane);
        r.At(0, 3) = -(right + left) / (right - left);
        r.At(1, 3) = -(top + bottom) / (top - bottom);
        r.At(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
        return r;
    }
};

// The six planes of a view-projection's clip volume, for culling boxes outside it.
class Frustum {
  public:
    explicit Frustum(const Matrix4& viewProjection) {
        for (int i = 0; i < 3; ++i) {
            for (int sign = -1; sign <= 1; sign += 2) {
                Vector4& plane = _planes[static_cast<size_t>(i * 2 + (sign + 1) / 2)];
                plane = {viewProjection.At(3, 0) + sign * viewProjection.At(i, 0),
                         viewProjection.At(3, 1) + sign * viewProjection.At(i, 1),
                         viewProjection.At(3, 2) + sign * viewProjection.At(i, 2),
                         viewProjection.At(3, 3) + sign * viewProjection.At(i, 3)};
            }
        }
    }
    // False only when the box lies wholly outside one plane.
    bool Intersects(const Bounds& box) const {
        for (const Vector4& p : _planes) {
            const float reach = std::fabs(p.x) * box.extents.x + std::fabs(p.y) * box.extents.y +
                                std::fabs(p.z) * box.extents.z;
            if (p.x * box.center.x + p.y * box.center.y + p.z * box.center.z + p.w < -reach)
                return false;
        }
        return true;
    }

  private:
    std::array<Vector4, 6> _planes;
};

}  // namespace Engine
