#pragma once

#include <memory>

#include "input/MagneticClick.h"
#include "platform/engine/Behaviour.h"

// Runs the magnet-trigger detector every frame while it is active in a scene. What a click does
// is not decided here: each click is taken and dropped; walking in the headset follows "Fire1"
// and the return keys.
class CardboardMagneticTriggerBehaviour : public Engine::Behaviour {
  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    std::unique_ptr<MagneticClick> magneticClick;
};
