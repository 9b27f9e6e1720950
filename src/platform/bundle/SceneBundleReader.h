#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Math.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/Texture2D.h"
#include "platform/graphics/TextureImage.h"

namespace Engine {

// What a scene bundle holds once every check has passed: each index in range, each array inside
// its chunk, each field of the type its component declares. A chunk stored as it is lies in the
// loaded bytes (which `bytes` keeps); a decoded one in a buffer of its own, so every array and
// image names the keeper of its bytes and each can be let go of without the others.
struct BundleContents {
    // One array, where it lies in the loaded bytes or in a decoded buffer, and what keeps it.
    template <class T>
    struct Array {
        std::span<const T> values;
        std::shared_ptr<const void> keeper;
    };
    struct ImageData {
        std::string name;
        TextureFormat format = TextureFormat::RGBA8;
        std::vector<TextureLevel> levels;    // level 0 first; one level for PNG and JPEG
        std::shared_ptr<const void> keeper;  // the chunk buffers of its levels
    };
    struct TextureData {
        std::string name;
        size_t image = 0;  // index into images
        TextureWrapMode wrap = TextureWrapMode::Repeat;
        FilterMode filter = FilterMode::Trilinear;
        bool mipMaps = true;
    };
    struct MeshData {
        std::string name;
        Array<Vector3> vertices;
        Array<Vector3> normals;
        Array<Vector4> tangents;
        Array<Vector2> uv;
        Array<Color> colors;
        std::vector<Array<uint32_t>> subMeshes;  // 16-bit indices already widened
        Bounds bounds;
    };
    struct TextureSlotData {
        std::string property;
        std::optional<size_t> texture;
        Vector2 scale{1, 1};
        Vector2 offset{0, 0};
    };
    struct MaterialData {
        std::string name;
        std::shared_ptr<const Shader> shader;
        std::vector<std::pair<std::string, Color>> colors;
        std::vector<std::pair<std::string, float>> floats;
        std::vector<TextureSlotData> textures;
    };
    struct ComponentData {
        std::string type;
        std::vector<std::pair<std::string, FieldValue>> fields;
        std::optional<bool> enabled;
        std::optional<size_t> mesh;     // mesh filters
        std::vector<size_t> materials;  // mesh renderers
        std::optional<bool> castShadows;
        std::optional<size_t> clip;  // audio sources
    };
    struct ObjectData {
        std::string name;
        std::string tag;
        bool active = true;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale = Vector3::One();
        std::vector<size_t> children;
        std::vector<ComponentData> components;
    };
    struct SceneData {
        std::string path;
        std::string name;  // the path's file name without its extension
        std::vector<size_t> roots;
        size_t objectCount = 0;  // the roots and everything under them
    };

    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<ImageData> images;
    std::vector<TextureData> textures;
    std::vector<MeshData> meshes;
    std::vector<MaterialData> materials;
    std::vector<std::shared_ptr<const AudioClip>> audioClips;  // decoded while reading
    std::vector<ObjectData> objects;
    std::vector<SceneData> scenes;
};

// One keeper for the buffers of several: they stay while it does.
std::shared_ptr<const void> KeepAll(std::vector<std::shared_ptr<const void>> keepers);

// Reads and checks a scene bundle (bundle/SceneBundleFormat.h) in steps of bounded work, so a
// large bundle can be read over several frames. Anything wrong with the bytes is a
// FormatException whose text names it; nothing is read outside them.
class SceneBundleReader {
  public:
    explicit SceneBundleReader(std::shared_ptr<const std::vector<uint8_t>> bytes);
    ~SceneBundleReader();
    SceneBundleReader(const SceneBundleReader&) = delete;
    SceneBundleReader& operator=(const SceneBundleReader&) = delete;

    // Does the next piece of work and answers the progress, 1 once the contents are complete.
    float Step();
    bool IsDone() const;
    // The contents once done, else null. The reader keeps no chunk buffer of its own once done:
    // what the contents do not hold goes.
    std::shared_ptr<BundleContents> Contents() const;

    // Every step at once.
    static std::shared_ptr<BundleContents> Read(std::shared_ptr<const std::vector<uint8_t>> bytes);

  private:
    class Parser;
    std::unique_ptr<Parser> _parser;
};

}  // namespace Engine
