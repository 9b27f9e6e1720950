/*
 * Builds a camera's projection and uses it to place a world box on the screen. ScreenBoundsThrough
 * takes its matrix from CameraProjection, joins it with the view from the camera's transform and
 * gathers the extremes of the projected corners. It asks for the ordinary depth range, as only x,
 * y and w of the result are read.
 */
#include "platform/render/CameraProjection.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/graphics/Camera.h"

namespace Engine {

Matrix4 CameraProjection(const Camera& camera, float aspect, bool reversedDepth) {
    const float nearPlane = camera.NearClipPlane(), farPlane = camera.FarClipPlane();
    if (camera.Orthographic()) {
        const float halfHeight = camera.OrthographicSize();
        return (reversedDepth ? Matrix4::ReversedOrthographic : Matrix4::Orthographic)(
            -halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, nearPlane,
            farPlane);
    }
    return (reversedDepth ? Matrix4::ReversedPerspective : Matrix4::Perspective)(
        camera.FieldOfView(), aspect, nearPlane, farPlane);
}

std::optional<Rect> ScreenBoundsThrough(const Camera& camera, const Bounds& box) {
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    // Returning here also keeps the aspect below from dividing by a zero height.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const Transform& eye = camera.GetTransform();
    const Matrix4 viewProjection = CameraProjection(camera, width / height, false) *
                                   Matrix4::View(eye.Position(), eye.Rotation());
    const Vector3 lo = box.Min(), hi = box.Max();
    float left = width, right = 0, bottom = height, top = 0;
    bool seen = false;
    // Bits 0, 1 and 2 of the number pick the high x, y and z: corner 5 is hi.x, lo.y, hi.z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector4 clip =
            viewProjection * Vector4{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                     corner & 4 ? hi.z : lo.z, 1};
        if (clip.w <= 0)
            continue;
        // After the divide the view spans -1 to 1, so on a screen 800 wide 0.5 lands at 1.5 / 2 *
        // 800 = 600.
        const float x = (clip.x / clip.w + 1) / 2 * width;
        const float y = (clip.y / clip.w + 1) / 2 * height;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
        seen = true;
    }
    if (!seen)
        return std::nullopt;
    return Rect{left, bottom, right - left, top - bottom};
}

}  // namespace Engine
