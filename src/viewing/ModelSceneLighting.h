#pragma once

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace Corvane::Quillmere {

// The light a model scene is seen in: a bright three-colour ambient light, and a soft head light
// on the viewer's camera so that what the viewer faces is never in the dark.
class ModelSceneLighting {
  public:
    // Sky (244, 244, 244), equator (195, 195, 195), ground (156, 156, 156), over 255.
    static void ApplyAmbient();
    // A directional light without shadows on the first camera under the camera container,
    // colour (255, 255, 248) over 255, intensity 0.2, bounce intensity 1. Nothing when there is
    // no camera.
    static void AddHeadLight(Engine::SceneObject& cameraContainer);
    // Both, for a model scene: the head light on its root "CameraContainer", if it has one.
    static void Apply(const Engine::Scene& modelScene);
};

}  // namespace Corvane::Quillmere
