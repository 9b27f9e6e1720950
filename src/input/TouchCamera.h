#pragma once

#include <array>
#include <optional>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Camera.h"

// Moves, rolls and zooms an orthographic camera with fingers: one finger drags the scene along,
// two fingers pinch to zoom and twist to roll about the point between them.
class TouchCamera : public Engine::Behaviour {
  protected:
    void Awake() override;
    void Update() override;

  private:
    void Drag(Engine::Vector2 fingerPosition);
    void PinchAndTwist(Engine::Vector2 first, Engine::Vector2 second);
    // Moves the camera along its own axes.
    void MoveAlongOwnAxes(Engine::Vector2 offset);

    std::array<std::optional<Engine::Vector2>, 2> oldTouchPositions;
    Engine::Vector2 oldTouchVector;
    float oldTouchDistance = 0;
    Engine::Ref<Engine::Camera> currentCamera;
};
