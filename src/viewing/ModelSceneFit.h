#pragma once

#include "platform/engine/Math.h"

namespace Engine {
class Camera;
class SceneObject;
}  // namespace Engine

namespace Corvane::Quillmere {

// Fits the viewer to the model it is shown: clipping planes from the model's size and the eye's
// distance to it, and a floor under the model so that a falling viewer always lands. Models come
// in every size, from a ring to a city, so no fixed plane or height serves them all.
class ModelSceneFit {
  public:
    // The near plane never exceeds this: a walker's body keeps its eye about this far from a wall.
    static constexpr float MAX_NEAR_PLANE = 0.05f;

    struct ClipPlanes {
        float nearPlane;
        float farPlane;
    };

    // The world bounds of every renderer under the model's container; a point at the container
    // when it draws nothing. Unlike SceneObjectExstensions::GetMaxBounds, the container's own
    // origin is not counted: a model modelled far from its origin would otherwise get a floor
    // and clipping planes sized to the empty space between.
    static Engine::Bounds ModelBounds(const Engine::SceneObject& container);

    // Near enough for the eye to come up to the model's surface, far enough to see all of it from
    // twice as far away as it starts. The ratio of the two is resolved by the renderer's
    // floating-point depth (far/near up to about 10^7 stays exact to a millionth of the distance).
    static ClipPlanes FitClipPlanes(const Engine::Bounds& model, Engine::Vector3 eye);
    // The eyes of a headset may converge on what is at least five times their separation away;
    // a model closer than that is seen with the eyes drawn closer together.
    static float FitStereoSeparation(const Engine::Bounds& model, Engine::Vector3 eye);
    // Both fits, for the camera where it stands.
    static void FitCamera(Engine::Camera& camera, const Engine::Bounds& model);

    // A static, invisible floor under the whole model, its top at the bounds' bottom and reaching
    // far beyond the model on every side: a viewer whose body falls where the model has no ground
    // lands there instead of falling for ever.
    static Engine::SceneObject& AddImplicitFloor(Engine::SceneObject& container,
                                                 const Engine::Bounds& model);
};

}  // namespace Corvane::Quillmere
