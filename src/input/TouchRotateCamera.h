#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

// Turns its camera by dragging one finger: the full screen width yaws 180 degrees, the full
// height tilts 90 degrees.
class TouchRotateCamera : public Engine::Behaviour {
  protected:
    void Start() override;
    void Update() override;

  private:
    Engine::Vector3 firstpoint;
    Engine::Vector3 secondpoint;
    float xAngle = 0;
    float yAngle = 0;
    float xAngTemp = 0;
    float yAngTemp = 0;
};
