#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "TextureEncoding.h"
#include "platform/engine/SceneObject.h"

namespace Quillmere::Pack {

// The most a model may take. A small file can declare huge images or repeat its geometry many
// times over; past any of these the import stops with an error naming the file and the limit
// (and the packer's flag that raises it).
struct ImportLimits {
    uint64_t texturePixels = uint64_t{8192} * 8192;  // decoded, in any one texture
    uint64_t totalPixels = uint64_t{256} << 20;      // decoded, in all textures together
    uint64_t vertices = 20'000'000;                  // in all meshes together
    uint64_t nodes = 1'000'000;
    uint64_t bundleBytes = uint64_t{2} << 30;
};

// What the packer asks of the import.
struct ImportOptions {
    // Whether the viewer's body falls, written into the model's settings; none chooses: on when
    // there is ground under the camera, off for an object floating in space.
    std::optional<bool> useGravity;
    // Scene units per model unit: glTF's are metres; a model authored in millimetres and
    // exported without conversion is packed with 0.001.
    float scale = 1;
    ImportLimits limits;
    // Buffers and images are read from the model's folder and below it; a URI that leads out of
    // it (to another user's files, say) is refused unless this is set.
    bool allowUrisOutsideFolder = false;
    // How the images are stored. Plain RGBA unless asked: what any device draws as it is; the
    // packer asks for its platform's formats.
    TextureChoice textures;
};

// One image as the bundle holds it, for the packer's summary.
struct PackedImage {
    std::string name;
    Engine::TextureFormat format = Engine::TextureFormat::RGBA8;
    int width = 0;
    int height = 0;
    size_t bytes = 0;        // every level
    size_t sourceBytes = 0;  // the model's own file of it
    std::string note;        // why it is stored otherwise than asked, if it is
};

// A model scene built from a glTF 2.0 file in the active scene, as a bundle carries it:
// "Container" holds the glTF scene, "CameraContainer" stands under its first camera (or one placed
// to frame the whole model) so that the viewer's eye is that camera's, "SettingsTextGameObject"
// holds the viewer's settings as JSON text.
struct ImportedScene {
    Engine::SceneObject* container = nullptr;
    Engine::SceneObject* cameraContainer = nullptr;
    Engine::SceneObject* settings = nullptr;
    std::string source;                 // the model's file name, for messages
    std::vector<std::string> warnings;  // what the import left out, for the user
    std::vector<PackedImage> images;    // each distinct image once
    bool useGravity = false;            // as chosen or forced
    std::string gravityReason;          // why, for the user

    std::vector<Engine::SceneObject*> Roots() const {
        return {container, cameraContainer, settings};
    }
};

// Reads a ".gltf" (with its buffers and images beside it) or ".glb" file. glTF's right-handed
// axes become the engine's left-handed ones by mirroring x. Metallic-roughness materials become
// "Standard", specular-glossiness ones "Standard (Specular setup)"; base colour and its texture,
// normal map, occlusion, emission and alpha mode carry over. An image that several textures use
// (or several images naming the same file) becomes one TextureImage the textures share, each
// with its own wrap and filter; images are stored as `options.textures` asks, with their mip
// chains. Meshes are ordered for the device's vertex cache and fetches. A file that cannot be read,
// or that holds no scene with geometry, is an Engine::FormatException (or IOException) naming the
// file and the reason. Needs a running engine (objects are created in its active scene).
ImportedScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options);

enum class GltfFormat { Text, Binary };  // ".gltf" and ".glb"

// The same from a file's bytes; `name` names the model in messages, and its buffers and images
// are looked for in `folder`. On failure, nothing of the model is left in the scene.
ImportedScene ImportGltf(std::span<const uint8_t> bytes, GltfFormat format, const std::string& name,
                         const std::filesystem::path& folder, const ImportOptions& options);

// The scene bundle carrying the imported scene as the scene `sceneName`; a FormatException naming
// the model when it would be larger than the limit.
std::vector<uint8_t> PackBundle(const ImportedScene& scene, const std::string& sceneName,
                                const ImportLimits& limits);

}  // namespace Quillmere::Pack
