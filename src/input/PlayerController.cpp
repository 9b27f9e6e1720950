/*
 * Sets up a rig once around its camera, then moves it every frame from a walking toggle. The
 * public Intialize stores the camera and hands over to the private one, which fetches the body and
 * the character controller, and Update does nothing until that has finished. The body's gravity
 * flag, set during the setup, is read back each frame to decide whether a fall is added.
 */
#include "input/PlayerController.h"

#include "executioncontext/OpenedModel.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace Corvane::Quillmere {

void PlayerController::Intialize(Engine::Camera* vrCamera) {
    if (_isIntialized)
        return;
    // Stored before it is checked: a null camera makes the call below throw with _isIntialized
    // still false, so a later call with a camera can complete the setup.
    _vrCamera = vrCamera;
    Intialize();
}

void PlayerController::Intialize() {
    if (_isIntialized)
        return;
    Engine::Camera* camera = _vrCamera.Get();
    if (!camera)
        throw Engine::ArgumentNullException("vrCamera");

    _rigidbody = GetComponent<Engine::Rigidbody>();
    const auto& settings = OpenedModel::Settings();
    const bool useGravity =
        settings && settings->quillmereSettings && settings->quillmereSettings->useGravity;
    if (useGravity) {
        // The controller moves the body; the body only carries the gravity flag.
        _rigidbody->SetUseGravity(true);
        _rigidbody->SetIsKinematic(true);
    } else {
        _rigidbody->SetUseGravity(false);
        _rigidbody->SetMass(0);
        _rigidbody->SetConstraints(Engine::RigidbodyConstraints::FreezePosition);
    }

    _controller = GetComponent<Engine::CharacterController>();
    _controller->SetRadius(COLLIDER_WIDTH);
    _controller->SetHeight(COLLIDER_HIGHT);
    _controller->SetStepOffset(_stepOffset);

    _vrHead = &camera->GetTransform();
    camera->SetNearClipPlane(0.01f);

    // With the default height of 1.75 the head sits at a local height of 1.25.
    _vrCameraYCoordinates = _cameraHeight - 0.5f;
    _vrHead->SetLocalPosition({0, _vrCameraYCoordinates, 0});
    _isIntialized = true;
}

void PlayerController::Update() {
    if (!_isIntialized)
        return;
    if (Engine::Input::GetButtonDown("Fire1") || Engine::Input::GetKeyDown(BluetoothReturn) ||
        Engine::Input::GetKeyDown(Engine::KeyCode::Return))
        _moveForward = !_moveForward;

    // The gaze is not flattened: looking up or down puts part of the 0.04 step into height.
    Engine::Vector3 motion;
    if (_moveForward && _vrHead)
        motion = _vrHead->Forward() * _speed;
    // A fall of one fixed step each frame, not a growing speed: the rig never gathers speed.
    if (_rigidbody->UseGravity() && !_controller->IsGrounded())
        motion = motion + Engine::Physics::Gravity() * Engine::Time::FixedDeltaTime();
    _controller->Move(motion);
}

}  // namespace Corvane::Quillmere
