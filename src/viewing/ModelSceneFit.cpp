/*
 * Measures a model's world bounds and derives from them the camera's clipping planes, its eye
 * separation and the size of a floor. The bounds come first and are passed to the other steps,
 * which do not measure again. The planes and the separation both depend on the gap between the eye
 * and the bounding box, which counts as 0 once the eye is inside.
 */
#include "viewing/ModelSceneFit.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Collider.h"

namespace Corvane::Quillmere {
namespace {

// How far the eye is from the box: 0 inside it.
float DistanceToBox(const Engine::Bounds& box, Engine::Vector3 point) {
    const Engine::Vector3 lo = box.Min(), hi = box.Max();
    // At most one of the two differences is positive: for a box from 0 to 2, a point at 5 gives
    // max(-5, 0, 3) = 3, and a point at 1 gives 0.
    const float dx = std::max({lo.x - point.x, 0.0f, point.x - hi.x});
    const float dy = std::max({lo.y - point.y, 0.0f, point.y - hi.y});
    const float dz = std::max({lo.z - point.z, 0.0f, point.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

Engine::Bounds ModelSceneFit::ModelBounds(const Engine::SceneObject& container) {
    const auto renderers = container.GetComponentsInChildren<Engine::MeshRenderer>(true);
    if (renderers.empty())
        return {container.GetTransform().Position(), {}};
    // Seeded with a real renderer, since growing an empty box at the origin would pull the origin
    // into the result.
    Engine::Bounds bounds = renderers.front()->WorldBounds();
    for (const auto* renderer : renderers)
        bounds.Encapsulate(renderer->WorldBounds());
    return bounds;
}

ModelSceneFit::ClipPlanes ModelSceneFit::FitClipPlanes(const Engine::Bounds& model,
                                                       Engine::Vector3 eye) {
    // The lower limit keeps both planes above zero when the model is a mere point.
    const float radius = std::max(model.extents.Magnitude(), 1e-4f);
    const float farthest = Engine::Vector3::Distance(eye, model.center) + radius;
    // With radius 1 and the eye 3 from the centre, farthest is 4 and the far plane 9.
    const float farPlane = 2 * farthest + radius;
    // Outside the model the eye may come no closer than its surface; a small model seen from
    // close by needs a near plane well inside that distance.
    float nearPlane = std::min(MAX_NEAR_PLANE, radius * 0.05f);
    // Radius 1 and a gap of 0.02 bring the near plane from 0.05 down to 0.01. The radius term
    // stops it from shrinking to nothing as the eye touches the box.
    if (const float gap = DistanceToBox(model, eye); gap > 0)
        nearPlane = std::min(nearPlane, std::max(gap * 0.5f, radius * 1e-3f));
    // Applied last, so that far/near stays within 10^7.
    return {std::max(nearPlane, farPlane * 1e-7f), farPlane};
}

float ModelSceneFit::FitStereoSeparation(const Engine::Bounds& model, Engine::Vector3 eye) {
    constexpr float kNearestFusedDistance = 5;  // in separations: 0.32 for a person's eyes
    const float gap = DistanceToBox(model, eye);
    if (gap <= 0)
        return Engine::Camera::kEyeSeparation;  // inside the model: its walls are its scale
    // A gap of 0.16 gives a separation of 0.032.
    return std::min(Engine::Camera::kEyeSeparation, gap / kNearestFusedDistance);
}

void ModelSceneFit::FitCamera(Engine::Camera& camera, const Engine::Bounds& model) {
    // The fit holds for this position only, so the camera must already stand where the viewer
    // starts.
    const Engine::Vector3 eye = camera.GetTransform().Position();
    const ClipPlanes planes = FitClipPlanes(model, eye);
    camera.SetNearClipPlane(planes.nearPlane);
    camera.SetFarClipPlane(planes.farPlane);
    camera.SetStereoSeparation(FitStereoSeparation(model, eye));
}

Engine::SceneObject& ModelSceneFit::AddImplicitFloor(Engine::SceneObject& container,
                                                     const Engine::Bounds& model) {
    auto* floor = Engine::SceneObject::Create("ImplicitFloor", &container);
    // A world-space box, whatever the container's own scale and turn.
    floor->GetTransform().SetPosition({});
    floor->GetTransform().SetRotation(Engine::Quaternion::Identity());
    // The collider is measured in the object's own units, so the scale inherited from the
    // container is divided out of the world values below.
    const Engine::Vector3 scale = floor->GetTransform().LossyScale();
    // Extents of 3 and 5 reach 500 to each side of the centre; the least reach is 100.
    const float reach = std::max({model.extents.x, model.extents.z, 1.0f}) * 100;
    const float thickness = std::max(model.extents.Magnitude() * 0.1f, 1.0f);
    auto* box = floor->AddComponent<Engine::BoxCollider>();
    // Half a thickness below the model's bottom, which puts the top face exactly at that bottom.
    box->SetCenter(Engine::Vector3::InverseScale(
        {model.center.x, model.Min().y - thickness / 2, model.center.z}, scale));
    box->SetSize(Engine::Vector3::InverseScale({reach * 2, thickness, reach * 2}, scale));
    return *floor;
}

}  // namespace Corvane::Quillmere
