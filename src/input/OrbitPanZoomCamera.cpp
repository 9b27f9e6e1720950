/*
 * Orbits, pans and zooms a camera around a target with the mouse. Init derives the distance and
 * angles from where the camera already stands, so that control starts without a jump. LateUpdate
 * applies at most one drag action, then settles the distance from the collision state or the
 * scroll wheel, and finally places the camera behind the target. Orbiting and zooming approach
 * their goals over several frames, whereas panning moves the target directly.
 */
#include "input/OrbitPanZoomCamera.h"

#include <algorithm>
#include <cmath>

#include "input/UITouchInteraction.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"

namespace Corvane::Core {
namespace {

float Degrees(float radians) {
    return radians * 180.0f / 3.14159265358979f;
}

// The clamp matters because LateUpdate passes frame time multiplied by a damping factor, which can
// exceed 1 in a long frame and would overshoot the goal.
float Lerp(float from, float to, float t) {
    return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

void OrbitPanZoomCamera::OnEnable() {
    Init();
}

void OrbitPanZoomCamera::Start() {
    Init();
}

void OrbitPanZoomCamera::Init() {
    Engine::Transform& camera = GetTransform();
    // Init is called from both OnEnable and Start; the check lets the later call reuse the target
    // made by the earlier one.
    if (!target) {
        Engine::SceneObject* made = Engine::SceneObject::Create("Cam Target");
        made->GetTransform().SetPosition(camera.Position() + camera.Forward() * distance);
        target = &made->GetTransform();
    }
    distance = currentDistance = desiredDistance =
        Engine::Vector3::Distance(camera.Position(), target->Position());
    rotation = camera.Rotation();
    // The yaw and pitch that Euler(yDeg, xDeg, 0) turns Forward() to the camera's forward by,
    // signs included: unsigned angles would start a camera turned left or tilted up from its
    // mirror image, and the first drag would swing it over there.
    const Engine::Vector3 forward = camera.Forward();
    // A forward of (1, 0, 0) gives a yaw of 90, and one pointing equally ahead and down gives a
    // pitch of 45.
    xDeg = Degrees(std::atan2(forward.x, forward.z));
    yDeg = Degrees(std::atan2(-forward.y, std::hypot(forward.x, forward.z)));
}

// Takes off a single turn before limiting, so -370 becomes -10 and is then held between min and
// max; min must not exceed max, as std::clamp requires.
float OrbitPanZoomCamera::ClampAngle(float angle, float min, float max) {
    if (angle < -360)
        angle += 360;
    if (angle > 360)
        angle -= 360;
    return std::clamp(angle, min, max);
}

// The distance test keeps LateUpdate working after the input ends; without it a zoom would stop
// partway to desiredDistance.
bool OrbitPanZoomCamera::HasInputOrIsSettling() const {
    return Engine::Input::AnyKey() || Engine::Input::TouchCount() > 0 ||
           Engine::Input::GetAxis("Mouse ScrollWheel") != 0 ||
           std::fabs(static_cast<double>(currentDistance) - desiredDistance) >= 0.0001;
}

void OrbitPanZoomCamera::LateUpdate() {
    if (UITouchInteraction::IsPointerOverUIInteractableObject() || !target ||
        !HasInputOrIsSettling())
        return;
    using Engine::Input;
    Engine::Transform& camera = GetTransform();
    const float frameTime = Engine::Time::DeltaTime();

    if (Input::GetMouseButton(2) && Input::GetKey(Engine::KeyCode::LeftAlt) &&
        Input::GetKey(Engine::KeyCode::LeftControl) && usePinchToZoom) {
        desiredDistance += std::fabs(desiredDistance) * (Input::GetAxis("Mouse Y") * frameTime *
                                                         static_cast<float>(zoomRate) * -0.125f);
    } else if (Input::GetMouseButton(0) && useMouseButton0) {
        xDeg += Input::GetAxis("Mouse X") * xSpeed * 0.02f;
        yDeg -= Input::GetAxis("Mouse Y") * ySpeed * 0.02f;
        yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
        // Slerp starts from the camera's present rotation, so each frame covers part of the
        // remaining turn. The result is kept in rotation because the final position is computed
        // from it.
        rotation = Engine::Quaternion::Slerp(
            camera.Rotation(), Engine::Quaternion::Euler(yDeg, xDeg, 0), frameTime * zoomDampening);
        camera.SetRotation(rotation);
    } else if (Input::GetMouseButton(1) && useMouseButton1) {
        // Taking over the camera's rotation makes the target's right the camera's right. Only the
        // target moves here; the camera follows at the end of the method.
        target->SetRotation(camera.Rotation());
        // Sideways in the target's own axes, then up and down in the camera's.
        target->SetPosition(target->Position() +
                            target->Rotation() * (Engine::Vector3::Right() *
                                                  (-Input::GetAxis("Mouse X") * panSpeed)));
        target->SetPosition(target->Position() +
                            camera.Up() * (-Input::GetAxis("Mouse Y") * panSpeed));
    }

    if (_insideCollision) {
        // Backs away a little every frame until it no longer touches.
        distance = currentDistance = desiredDistance =
            Engine::Vector3::Distance(camera.Position(), target->Position()) + 0.01f;
    } else {
        // Scaling by the distance keeps steps proportional: if the other factors multiply to 0.1,
        // a distance of 10 becomes 9 and one of 2 becomes 1.8, before the limits apply.
        desiredDistance -= Input::GetAxis("Mouse ScrollWheel") * frameTime *
                           static_cast<float>(zoomRate) * std::fabs(desiredDistance);
        desiredDistance = std::clamp(desiredDistance, minDistance, maxDistance);
        currentDistance = Lerp(currentDistance, desiredDistance, frameTime * zoomDampening);
    }
    // With the target at the origin, no rotation, no offset and a distance of 5, the camera lands
    // at (0, 0, -5), looking at the target.
    camera.SetPosition(target->Position() -
                       (rotation * Engine::Vector3::Forward() * currentDistance + targetOffset));
}

void OrbitPanZoomCamera::OnCollisionEnter(const Engine::Collision& /*collision*/) {
    // Only records the contact; while it is set, LateUpdate backs the camera away and overwrites
    // any zoom requested in that frame.
    _insideCollision = true;
}

void OrbitPanZoomCamera::OnCollisionExit(const Engine::Collision& /*collision*/) {
    _insideCollision = false;
}

}  // namespace Corvane::Core
