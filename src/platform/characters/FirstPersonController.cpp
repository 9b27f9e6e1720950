#include "platform/characters/FirstPersonController.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Camera.h"
#include "platform/input/CrossPlatformInput.h"
#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace Engine {
namespace {

// A control's value when it gives one; else the engine's own axis (keys, mouse).
float Movement(const std::string& axis) {
    const float control = CrossPlatformInput::GetAxis(axis);
    return control != 0 ? control : Input::GetAxis(axis);
}

// The mouse only turns the view while its secondary button is held: the primary one may be
// dragging an on-screen control.
float Look(const std::string& axis) {
    if (CrossPlatformInput::AxisExists(axis)) {
        if (const float control = CrossPlatformInput::GetAxis(axis); control != 0)
            return control;
    }
    return Input::GetMouseButton(1) ? Input::GetAxis(axis) : 0.0f;
}

}  // namespace

void FirstPersonController::Start() {
    _controller = GetComponent<CharacterController>();
    _camera = Owner()->GetComponentInChildren<Camera>();
    // The walker starts looking the way its object was turned: heading, pitch and roll.
    constexpr float kDegrees = 180.0f / 3.14159265358979f;
    const Quaternion start = GetTransform().Rotation();
    const Vector3 forward = start * Vector3::Forward();
    _yaw = std::atan2(forward.x, forward.z) * kDegrees;
    _pitch = std::clamp(-std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * kDegrees, -pitchLimit,
                        pitchLimit);
    const Quaternion level = Quaternion::Euler(_pitch, _yaw, 0);
    const Quaternion roll = level.Inverse() * start;  // about the view's axis only
    _roll = 2 * std::atan2(roll.z, roll.w) * kDegrees;
}

bool FirstPersonController::GravityOn() const {
    const Rigidbody* body = Owner()->GetComponentInParent<Rigidbody>();
    return !body || body->UseGravity();
}

void FirstPersonController::Update() {
    if (!_controller)
        return;
    _yaw += Look(lookHorizontalAxis) * lookDegrees;
    _pitch = std::clamp(_pitch - Look(lookVerticalAxis) * lookDegrees, -pitchLimit, pitchLimit);
    GetTransform().SetRotation(Quaternion::Euler(0, _yaw, 0));
    if (_camera && _camera->Owner() != Owner())
        _camera->GetTransform().SetLocalRotation(Quaternion::Euler(_pitch, 0, _roll));

    Vector3 walk = GetTransform().Forward() * Movement(verticalAxis) +
                   GetTransform().Right() * Movement(horizontalAxis);
    if (walk.Magnitude() > 1)
        walk = walk.Normalized();
    const float frameTime = Time::DeltaTime();
    Vector3 motion = walk * (walkSpeed * frameTime);
    if (GravityOn()) {
        _fallSpeed = _controller->IsGrounded() ? stickToGround
                                               : _fallSpeed - Physics::Gravity().y * frameTime;
        motion.y -= _fallSpeed * frameTime;
    } else {
        _fallSpeed = 0;
    }
    _controller->Move(motion);
}

}  // namespace Engine
