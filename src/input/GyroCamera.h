#pragma once

#include "platform/engine/Behaviour.h"

// Turns its camera with the phone's gyroscope.
class GyroCamera : public Engine::Behaviour {
  protected:
    void Awake() override;
    void Update() override;
};
