/*
 * Lights a model scene in two independent steps: the ambient light goes into the global render
 * settings, and a weak directional light goes onto the viewer's camera. A scene without a camera
 * container or camera still gets the ambient part.
 */
#include "viewing/ModelSceneLighting.h"

#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"

namespace Corvane::Quillmere {
namespace {

// Maps a 0 to 255 level to the engine's 0 to 1 range, so 195 becomes about 0.765; alpha stays
// full.
constexpr Engine::Color Grey(float level) {
    return {level / 255.0f, level / 255.0f, level / 255.0f, 1.0f};
}

}  // namespace

void ModelSceneLighting::ApplyAmbient() {
    Engine::RenderSettings::SetAmbientMode(Engine::AmbientMode::Trilight);
    Engine::RenderSettings::SetAmbientSkyColor(Grey(244));
    Engine::RenderSettings::SetAmbientEquatorColor(Grey(195));
    Engine::RenderSettings::SetAmbientGroundColor(Grey(156));
}

void ModelSceneLighting::AddHeadLight(Engine::SceneObject& cameraContainer) {
    Engine::Camera* camera = cameraContainer.GetComponentInChildren<Engine::Camera>();
    if (!camera)
        return;
    // Added to the camera's own object, so the light turns with the view.
    auto* light = camera->Owner()->AddComponent<Engine::Light>();
    light->SetType(Engine::LightType::Directional);
    light->SetShadows(Engine::LightShadows::None);
    light->SetColor({1.0f, 1.0f, 248.0f / 255.0f, 1.0f});
    light->SetIntensity(0.2f);
    light->SetBounceIntensity(1.0f);
}

void ModelSceneLighting::Apply(const Engine::Scene& modelScene) {
    ApplyAmbient();
    if (Engine::SceneObject* cameraContainer = modelScene.FindRootObject("CameraContainer"))
        AddHeadLight(*cameraContainer);
}

}  // namespace Corvane::Quillmere
