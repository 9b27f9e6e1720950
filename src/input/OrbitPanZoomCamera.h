#pragma once

#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

namespace Corvane::Core {

// Orbits its camera around a target with the primary mouse button, pans the target with the
// secondary one and zooms with the wheel (or the middle button with left Alt and left Control),
// smoothly and within limits; backs away while the camera touches a collider. Input over an
// interactive control belongs to the user interface and is left alone.
class OrbitPanZoomCamera : public Engine::Behaviour {
  public:
    // Takes the camera's pose as the orbit's start; makes a target when there is none.
    void Init();
    static float ClampAngle(float angle, float min, float max);

    bool useMouseButton0 = true;
    bool useMouseButton1 = false;
    bool usePinchToZoom = true;
    Engine::Ref<Engine::Transform> target;
    Engine::Vector3 targetOffset;
    float distance = 5;
    float maxDistance = 20;
    float minDistance = 0.6f;
    float xSpeed = 200;
    float ySpeed = 200;
    int32_t yMinLimit = -80;
    int32_t yMaxLimit = 80;
    int32_t zoomRate = 40;
    float panSpeed = 0.3f;
    float zoomDampening = 5;

  protected:
    void OnEnable() override;
    void Start() override;
    void LateUpdate() override;
    void OnCollisionEnter(const Engine::Collision& collision) override;
    void OnCollisionExit(const Engine::Collision& collision) override;

  private:
    bool HasInputOrIsSettling() const;

    bool _insideCollision = false;
    float xDeg = 0;
    float yDeg = 0;
    float currentDistance = 0;
    float desiredDistance = 0;
    Engine::Quaternion rotation;
};

}  // namespace Corvane::Core
