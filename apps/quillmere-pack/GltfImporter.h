#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/SceneObject.h"

namespace Quillmere::Pack {

// What the packer asks of the import.
struct ImportOptions {
    // Whether the viewer's body falls, written into the model's settings; none chooses: on when
    // there is ground under the camera, off for an object floating in space.
    std::optional<bool> useGravity;
    // Scene units per model unit: glTF's are metres; a model authored in millimetres and
    // exported without conversion is packed with 0.001.
    float scale = 1;
};

// A model scene built from a glTF 2.0 file in the active scene, as a bundle carries it:
// "Container" holds the glTF scene, "CameraContainer" stands under its first camera (or one placed
// to frame the whole model) so that the viewer's eye is that camera's, "SettingsTextGameObject"
// holds the viewer's settings as JSON text.
struct ImportedScene {
    Engine::SceneObject* container = nullptr;
    Engine::SceneObject* cameraContainer = nullptr;
    Engine::SceneObject* settings = nullptr;
    std::vector<std::string> warnings;  // what the import left out, for the user
    bool useGravity = false;            // as chosen or forced
    std::string gravityReason;          // why, for the user

    std::vector<Engine::SceneObject*> Roots() const {
        return {container, cameraContainer, settings};
    }
};

// Reads a ".gltf" (with its buffers and images beside it) or ".glb" file. glTF's right-handed
// axes become the engine's left-handed ones by mirroring x. Metallic-roughness materials become
// "Standard", specular-glossiness ones "Standard (Specular setup)"; base colour and its texture,
// normal map, occlusion, emission and alpha mode carry over. A file that cannot be read, or that
// holds no scene with geometry, is an Engine::FormatException (or IOException) naming the file
// and the reason. Needs a running engine (objects are created in its active scene).
ImportedScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options);

}  // namespace Quillmere::Pack
