#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/graphics/Mesh.h"
#include "platform/graphics/Texture2D.h"
#include "platform/render/internal/GlApi.h"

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
};

struct GpuTexture {
    GLuint id = 0;
    int limit = -1;  // the texture limit it was uploaded at
    float anisotropy = -1;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    FilterMode filter = FilterMode::Trilinear;
};

// The device's copies of meshes and textures. A mesh is uploaded again when its version changes,
// a texture when the texture limit changes; copies of assets nobody holds any more are released
// by Sweep(). Needs the context current.
class GpuResourceCache {
  public:
    GpuResourceCache();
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
    void Sweep();

    size_t MeshCount() const { return _meshes.size(); }
    size_t TextureCount() const { return _textures.size(); }
    float MaxAnisotropy() const { return _maxAnisotropy; }

  private:
    template <class T, class Gpu>
    struct Entry {
        std::weak_ptr<T> asset;  // tells a live asset from a new one at the same address
        Gpu gpu;
    };
    void Upload(const Mesh& mesh, GpuMesh& gpu);
    void Upload(const Texture2D& texture, int limit, GpuTexture& gpu);
    static void Release(GpuMesh& gpu);

    std::map<const Mesh*, Entry<Mesh, GpuMesh>> _meshes;
    std::map<const Texture2D*, Entry<const Texture2D, GpuTexture>> _textures;
    GLuint _white = 0;
    GLuint _flatNormal = 0;
    float _maxAnisotropy = 0;
};

}  // namespace Engine
