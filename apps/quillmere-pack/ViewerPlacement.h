#pragma once

#include <optional>
#include <string>

#include "platform/engine/Math.h"

namespace Engine {
class SceneObject;
}

namespace Quillmere::Pack {

// Both rigs of the viewer put their eye this high above the camera container: the headset rig
// always does, and the walk rig puts its eye where the scene camera is, which the packer sets at
// this height. So the eye of either rig ends where the model's camera had its eye.
inline constexpr float kRigEyeHeight = 1.25f;

// The headset rig's eye above its feet (its body is a capsule 1 unit tall about the container); the
// walk rig's is lower (1.5). A viewer put on the ground starts with its eye at least this high, so
// that neither body starts inside the floor.
inline constexpr float kStandingEyeHeight = kRigEyeHeight + 0.5f;

// Ground is looked for this far below the eye: a storey and a bit. Anything lower is not a floor
// the viewer stands on but the bottom of an object seen from above.
inline constexpr float kGroundSearchDepth = 4.0f;
// Surfaces steeper than this (60 degrees from level) are walls, not ground.
inline constexpr float kGroundMinimumUp = 0.5f;

// The model's surface straight below `eye`, within kGroundSearchDepth, when it faces up enough to
// stand on: its distance below the eye.
std::optional<float> GroundBelow(Engine::Vector3 eye);

// Whether the viewer's body falls, and why, as the packer tells the user.
struct GravityChoice {
    bool useGravity = false;
    std::string reason;
    std::optional<float> ground;  // how far below the eye, when there is ground
};
// `forced` when the user said so; else on exactly when there is ground under the eye.
GravityChoice ChooseGravity(std::optional<bool> forced, Engine::Vector3 eye);

// Where the viewer's eye starts: the camera's, raised when a falling body would start inside the
// ground it is to stand on.
Engine::Vector3 StartingEye(Engine::Vector3 cameraEye, const GravityChoice& gravity);

// Puts the camera container under `eye` so that the rig's eye ends there, looking along `view`.
// A walker starts looking along the container's +z, so the model is turned about the vertical
// through the eye until the view's heading is +z; the camera keeps the view's pitch and roll.
void PlaceViewer(Engine::SceneObject& model, Engine::SceneObject& cameraContainer,
                 Engine::SceneObject& camera, Engine::Vector3 eye, Engine::Quaternion view);

}  // namespace Quillmere::Pack
