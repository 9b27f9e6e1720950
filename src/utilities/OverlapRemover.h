#pragma once

#include "platform/engine/Behaviour.h"

// Removes its own object, on its first frame, when the object's renderer box meets the renderer
// box of another object with a collider near it: for model scenes whose parts were placed twice.
// It logs what it did either way.
class OverlapRemover final : public Engine::Behaviour {
  protected:
    void Start() override;
};
