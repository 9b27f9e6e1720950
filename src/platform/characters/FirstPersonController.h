#pragma once

#include <string>
#include <tuple>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

namespace Engine {

class CharacterController;
class Camera;

// A walker seen through its own eyes: the movement axes walk it over the ground through its
// character controller, the look axes turn it (yaw) and its camera (pitch). Axes are read from
// the cross-platform input layer, so on-screen joysticks drive it; when a control gives nothing,
// the keyboard walks it and the mouse turns it with the secondary button held. Gravity follows
// the nearest rigid body of the rig (on when there is none). It starts looking the way its object
// is turned.
class FirstPersonController : public Behaviour {
  public:
    using RequiredComponents = std::tuple<CharacterController>;

    float walkSpeed = 1.5f;      // scene units a second at full deflection
    float lookDegrees = 2.0f;    // degrees a frame for a look axis at 1
    float pitchLimit = 80.0f;    // degrees above and below the horizon
    float stickToGround = 1.0f;  // downward speed kept on the ground, so slopes are followed
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string lookHorizontalAxis = "Mouse X";
    std::string lookVerticalAxis = "Mouse Y";

    float Yaw() const { return _yaw; }
    float Pitch() const { return _pitch; }
    float Roll() const { return _roll; }

  protected:
    void Start() override;
    void Update() override;

  private:
    bool GravityOn() const;

    Ref<CharacterController> _controller;
    Ref<Camera> _camera;
    float _yaw = 0;
    float _pitch = 0;
    float _roll = 0;  // kept from the start: the horizon stays as the model's camera framed it
    float _fallSpeed = 0;
};

}  // namespace Engine
