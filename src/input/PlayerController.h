#pragma once

#include <tuple>

#include "platform/engine/Behaviour.h"
#include "platform/engine/KeyCode.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Camera.h"

namespace Engine {
class CharacterController;
class Rigidbody;
}  // namespace Engine

namespace Corvane::Quillmere {

// Gaze walking in the headset: a press of the trigger ("Fire1": left control, a click or a tap,
// but no drag) or of a controller's return key starts walking where the user looks, the next
// press stops. The rig moves a fixed distance every frame through its character controller, so
// walls and steps stop or lift it.
class PlayerController : public Engine::Behaviour {
  public:
    static constexpr float COLLIDER_WIDTH = 0.2f;
    static constexpr float COLLIDER_HIGHT = 1.0f;
    static constexpr Engine::KeyCode BluetoothReturn = Engine::KeyCode::LineFeed;

    // The rig cannot walk without its body and controller: adding the walker adds them.
    using RequiredComponents = std::tuple<Engine::Rigidbody, Engine::CharacterController>;

    // Once: records the rig's camera and sets the rig up for the opened model's gravity setting.
    // A missing camera is an ArgumentNullException.
    void Intialize(Engine::Camera* vrCamera);

    float _speed = 0.04f;
    Engine::Ref<Engine::Camera> _vrCamera;
    float _cameraHeight = 1.75f;
    float _stepOffset = 0.45f;

    bool IsWalking() const { return _moveForward; }

  protected:
    void Update() override;

  private:
    void Intialize();

    bool _isIntialized = false;
    float _vrCameraYCoordinates = 0;
    Engine::Ref<Engine::Rigidbody> _rigidbody;
    Engine::Ref<Engine::CharacterController> _controller;
    Engine::Ref<Engine::Transform> _vrHead;
    bool _moveForward = false;
};

}  // namespace Corvane::Quillmere
