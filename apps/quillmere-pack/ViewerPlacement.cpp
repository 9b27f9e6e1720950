/*
 * Settles whether the viewer falls, where its eye starts and how model and camera rig are posed
 * around that eye. ChooseGravity measures the ground with GroundBelow and records the distance,
 * which StartingEye then uses to lift an eye that is too low. PlaceViewer takes the eye and view
 * and turns the model so that the view has no yaw left.
 */
#include "ViewerPlacement.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/SceneObject.h"
#include "platform/physics/Physics.h"

namespace Quillmere::Pack {

using Engine::Vector3;

std::optional<float> GroundBelow(Vector3 eye) {
    // The model's meshes carry their own mesh colliders: the physics scene answers.
    Engine::RaycastHit hit;
    // A hit counts only if its surface faces up enough: normal.y is 1 on a level floor, 0.5 on a
    // 60 degree slope and 0 on a wall.
    if (!Engine::Physics::Raycast(eye, {0, -1, 0}, hit, kGroundSearchDepth) ||
        hit.normal.y < kGroundMinimumUp)
        return std::nullopt;
    return hit.distance;
}

GravityChoice ChooseGravity(std::optional<bool> forced, Vector3 eye) {
    // Measured even when gravity is forced, since StartingEye needs the distance.
    const std::optional<float> below = GroundBelow(eye);
    if (forced)
        return {*forced,
                std::string("gravity ") + (*forced ? "on" : "off") + " (--use-gravity " +
                    (*forced ? "true" : "false") + ")",
                below};
    if (below) {
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.2f", *below);
        return {true,
                std::string("gravity on: there is ground ") + distance +
                    " units under the camera, so the viewer stands and walks on it",
                below};
    }
    char depth[32];
    std::snprintf(depth, sizeof depth, "%.0f", kGroundSearchDepth);
    return {false,
            std::string("gravity off: nothing to stand on within ") + depth +
                " units under the camera, so the viewer floats where the camera is "
                "(--use-gravity true to make it fall)",
            std::nullopt};
}

Vector3 StartingEye(Vector3 cameraEye, const GravityChoice& gravity) {
    // A little above standing height: the body keeps a skin from what it touches.
    constexpr float kClearance = 0.02f;
    // The lift leaves the eye kStandingEyeHeight + kClearance above the ground, whatever the
    // distance was. A higher eye is left where it is.
    if (gravity.useGravity && gravity.ground && *gravity.ground < kStandingEyeHeight)
        cameraEye.y += kStandingEyeHeight - *gravity.ground + kClearance;
    return cameraEye;
}

void PlaceViewer(Engine::SceneObject& model, Engine::SceneObject& cameraContainer,
                 Engine::SceneObject& camera, Vector3 eye, Engine::Quaternion view) {
    const Vector3 forward = view * Vector3::Forward();
    // A view along +x gives a yaw of 90 and so a turn of -90. Looking straight up or down gives
    // atan2(0, 0) = 0, no turn.
    const float yaw = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265358979f;
    const Engine::Quaternion turn = Engine::Quaternion::Euler(0, -yaw, 0);
    Engine::Transform& modelPose = model.GetTransform();
    // Turns the model about the eye, not its own origin, so that with the camera turned alike the
    // picture stays the same.
    modelPose.SetPosition(eye + turn * (modelPose.Position() - eye));
    modelPose.SetRotation(turn * modelPose.Rotation());
    // The container goes down by the height the camera is raised within it, which puts the camera
    // back at `eye`.
    cameraContainer.GetTransform().SetPosition(eye - Vector3{0, kRigEyeHeight, 0});
    camera.GetTransform().SetLocalPosition({0, kRigEyeHeight, 0});
    camera.GetTransform().SetRotation(turn * view);
}

}  // namespace Quillmere::Pack
