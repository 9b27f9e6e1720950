#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Mesh.h"
#include "platform/graphics/Texture2D.h"
#include "platform/render/internal/DeviceTextureFormats.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/SceneTextureBudget.h"
#include "platform/render/internal/TextureDecodePool.h"

namespace Engine {

// A mesh as the device holds it: one vertex array, one index buffer with the sub-meshes one
// after the other.
struct GpuMesh {
    struct Range {
        GLsizei offset = 0;  // in indices
        GLsizei count = 0;   // 0 for a sub-mesh left out (an index past the vertices)
    };
    GLuint vertexArray = 0;
    std::vector<GLuint> buffers;
    std::vector<Range> subMeshes;
    bool hasTangents = false;
    uint64_t version = 0;
    size_t bytes = 0;  // of the buffers
};

// An image as the device holds it: its chain from `firstLevel` on (the levels above were left
// out for the memory budget), sampled from `baseLevel` up for the texture limit.
struct GpuTexture {
    GLuint id = 0;        // 0 while it is decoded, or when it has nothing to upload: drawn white
    uint64_t decode = 0;  // the decode's ticket while one is under way
    // The image's bytes go once it is up: decided by the first texture to bind it, for an image
    // is shared by whatever samples it.
    bool releaseCpu = false;
    int firstLevel = 0;
    int levels = 0;  // on the device
    int width = 0;   // of the device's level 0
    int height = 0;
    bool rgba = false;  // stored as RGBA8, so the device can make its chain
    int baseLevel = -1;
    size_t bytes = 0;
    // The sampling state last set on it, by whichever texture sampled the image last.
    float anisotropy = -1;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    FilterMode filter = FilterMode::Trilinear;
    bool mipMaps = false;
};

// The device's copies of meshes and images. A mesh is uploaded again when its version changes;
// an image goes up once, every level the budget leaves in, and a new texture limit only moves the
// level it is sampled from, so an asset that is not readable gives up its bytes as soon as the
// device has them. Images the device cannot sample as stored (PNG, JPEG, a block format it
// lacks) are decoded to RGBA8 on worker threads and drawn white until they are up. Copies of
// assets nobody holds any more are released by Sweep(). Needs the context current.
class GpuResourceCache {
  public:
    // The scenes' cache fits each loaded scene's textures to the memory budget; a cache of
    // other pictures (the overlay's) leaves the scenes alone.
    enum class SceneTextures { FitToBudget, LeftAlone };
    explicit GpuResourceCache(SceneTextures scenes = SceneTextures::FitToBudget);
    GpuResourceCache(const GpuResourceCache&) = delete;
    GpuResourceCache& operator=(const GpuResourceCache&) = delete;
    ~GpuResourceCache();

    const GpuMesh& Get(const std::shared_ptr<Mesh>& mesh);
    // Bound to the current texture unit with the wrap and filter of the texture; at 1/2^limit
    // of its size, with up to `anisotropy` anisotropic filtering (0 off).
    void Bind(const std::shared_ptr<const Texture2D>& texture, int limit, float anisotropy);
    // A white pixel, for a shader's texture that a material leaves unset.
    void BindWhite();
    // A flat normal map, for a normal map a material leaves unset.
    void BindFlatNormal();
    // Uploads the images decoded since the last call and releases the copies of assets nobody
    // holds; once a frame, after it is drawn.
    void Sweep();

    // Images still being decoded or decoded and not yet up: once false, the next frame draws
    // every image that was bound so far.
    bool UploadsPending() const { return _decoder.Pending(); }
    static bool AnyUploadsPending() { return TextureDecodePool::AnyPending(); }
    // What the device holds: every level of every image, the meshes' vertex and index buffers.
    size_t TextureBytes() const { return _textureBytes; }
    size_t MeshBytes() const { return _meshBytes; }

    size_t MeshCount() const { return _meshes.size(); }
    size_t TextureCount() const { return _textures.size(); }
    float MaxAnisotropy() const { return _maxAnisotropy; }
    const DeviceTextureFormats& Formats() const { return _formats; }

  private:
    template <class T, class Gpu>
    struct Entry {
        std::weak_ptr<T> asset;  // tells a live asset from a new one at the same address
        Gpu gpu;
    };
    void Upload(Mesh& mesh, GpuMesh& gpu);
    void Release(GpuMesh& gpu);
    // Uploads the image as stored, or hands it to the decoders.
    void Start(const std::shared_ptr<TextureImage>& image, bool readable, GpuTexture& gpu);
    void UploadStored(const TextureImage& image, GpuTexture& gpu);
    void UploadRgba(const RgbaLevels& decoded, int skipped, GpuTexture& gpu);
    void TakeDecoded();
    // The level the limit and the budget ask for; a single RGBA8 level gets its chain from the
    // device when it is to be sampled smaller or with mipmaps.
    void ApplyLimit(const Texture2D& texture, int limit, GpuTexture& gpu);
    void ApplySampling(const Texture2D& texture, float anisotropy, GpuTexture& gpu);
    void Release(GpuTexture& gpu);

    DeviceTextureFormats _formats;
    std::map<const Mesh*, Entry<Mesh, GpuMesh>> _meshes;
    std::map<const TextureImage*, Entry<TextureImage, GpuTexture>> _textures;
    GLuint _white = 0;
    GLuint _flatNormal = 0;
    float _maxAnisotropy = 0;
    size_t _textureBytes = 0;
    size_t _meshBytes = 0;
    std::optional<SceneTextureBudget> _budget;
    TextureDecodePool _decoder;  // declared last, so its workers stop before the rest goes
};

}  // namespace Engine
