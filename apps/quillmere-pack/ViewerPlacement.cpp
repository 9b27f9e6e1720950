#include "ViewerPlacement.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"

namespace Quillmere::Pack {
namespace {

using Engine::Vector3;

// Where a ray straight down from `eye` meets the triangle, as a distance below the eye.
std::optional<float> DropOnto(Vector3 eye, Vector3 a, Vector3 b, Vector3 c) {
    // The triangle seen from above: barycentric coordinates of the eye's x and z.
    const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::fabs(d) < 1e-12f)
        return std::nullopt;  // edge-on from above: a wall
    const float u = ((b.z - c.z) * (eye.x - c.x) + (c.x - b.x) * (eye.z - c.z)) / d;
    const float v = ((c.z - a.z) * (eye.x - c.x) + (a.x - c.x) * (eye.z - c.z)) / d;
    const float w = 1 - u - v;
    if (u < 0 || v < 0 || w < 0)
        return std::nullopt;
    const float below = eye.y - (u * a.y + v * b.y + w * c.y);
    if (below < 0)
        return std::nullopt;
    return below;
}

}  // namespace

std::optional<float> GroundBelow(Engine::SceneObject& model, Vector3 eye) {
    std::optional<float> nearest;
    for (const auto* filter : model.GetComponentsInChildren<Engine::MeshFilter>(true)) {
        const Engine::Mesh* mesh = filter->SharedMesh().get();
        if (!mesh)
            continue;
        const Engine::Transform& pose = filter->Owner()->GetTransform();
        const auto vertices = mesh->Vertices();
        for (size_t s = 0; s < mesh->SubMeshCount(); ++s) {
            const auto indices = mesh->Indices(s);
            for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() ||
                    indices[i + 2] >= vertices.size())
                    continue;
                const Vector3 a = pose.TransformPoint(vertices[indices[i]]);
                const Vector3 b = pose.TransformPoint(vertices[indices[i + 1]]);
                const Vector3 c = pose.TransformPoint(vertices[indices[i + 2]]);
                const Vector3 normal = Vector3::Cross(b - a, c - a).Normalized();
                if (std::fabs(normal.y) < kGroundMinimumUp)
                    continue;
                const auto below = DropOnto(eye, a, b, c);
                if (below && *below <= kGroundSearchDepth && (!nearest || *below < *nearest))
                    nearest = below;
            }
        }
    }
    return nearest;
}

GravityChoice ChooseGravity(std::optional<bool> forced, Engine::SceneObject& model, Vector3 eye) {
    const std::optional<float> below = GroundBelow(model, eye);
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
    if (gravity.useGravity && gravity.ground && *gravity.ground < kStandingEyeHeight)
        cameraEye.y += kStandingEyeHeight - *gravity.ground + kClearance;
    return cameraEye;
}

void PlaceViewer(Engine::SceneObject& model, Engine::SceneObject& cameraContainer,
                 Engine::SceneObject& camera, Vector3 eye, Engine::Quaternion view) {
    const Vector3 forward = view * Vector3::Forward();
    const float yaw = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265358979f;
    const Engine::Quaternion turn = Engine::Quaternion::Euler(0, -yaw, 0);
    Engine::Transform& modelPose = model.GetTransform();
    modelPose.SetPosition(eye + turn * (modelPose.Position() - eye));
    modelPose.SetRotation(turn * modelPose.Rotation());
    cameraContainer.GetTransform().SetPosition(eye - Vector3{0, kRigEyeHeight, 0});
    camera.GetTransform().SetLocalPosition({0, kRigEyeHeight, 0});
    camera.GetTransform().SetRotation(turn * view);
}

}  // namespace Quillmere::Pack
