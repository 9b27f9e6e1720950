#include "platform/render/internal/GpuResourceCache.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"

namespace Engine {
namespace {

// GL_TEXTURE_MAX_ANISOTROPY and its limit: core in 4.6, an extension everywhere before.
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxAnisotropyLimit = 0x84FF;

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

GLuint OnePixel(const uint8_t (&rgba)[4]) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return id;
}

// Halves the image by averaging each 2x2 block (a lone last row or column averages with
// itself) until `limit` halvings are done or a side reaches one pixel.
std::vector<uint8_t> Reduce(std::span<const uint8_t> pixels, int& width, int& height, int limit) {
    std::vector<uint8_t> image(pixels.begin(), pixels.end());
    for (int step = 0; step < limit && (width > 1 || height > 1); ++step) {
        const int w = std::max(1, width / 2), h = std::max(1, height / 2);
        std::vector<uint8_t> half(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            const int sx = std::min(width - 1, x * 2 + dx);
                            const int sy = std::min(height - 1, y * 2 + dy);
                            sum += image[(static_cast<size_t>(sy) * width + sx) * 4 + c];
                        }
                    }
                    half[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
                }
            }
        }
        image = std::move(half);
        width = w;
        height = h;
    }
    return image;
}

GLint Wrap(TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return GL_CLAMP_TO_EDGE;
        case TextureWrapMode::Mirror:
            return GL_MIRRORED_REPEAT;
        case TextureWrapMode::Repeat:
            break;
    }
    return GL_REPEAT;
}

template <class T>
GLuint Buffer(GLenum target, std::span<const T> values) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, static_cast<GLsizeiptr>(values.size_bytes()), values.data(),
                 GL_STATIC_DRAW);
    return id;
}

}  // namespace

GpuResourceCache::GpuResourceCache() {
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t flat[4] = {128, 128, 255, 255};
    _white = OnePixel(white);
    _flatNormal = OnePixel(flat);
    if (HasExtension("GL_ARB_texture_filter_anisotropic") ||
        HasExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(kMaxAnisotropyLimit, &_maxAnisotropy);
}

GpuResourceCache::~GpuResourceCache() {
    for (auto& [key, entry] : _meshes)
        Release(entry.gpu);
    for (auto& [key, entry] : _textures)
        glDeleteTextures(1, &entry.gpu.id);
    glDeleteTextures(1, &_white);
    glDeleteTextures(1, &_flatNormal);
}

void GpuResourceCache::Release(GpuMesh& gpu) {
    glDeleteVertexArrays(1, &gpu.vertexArray);
    glDeleteBuffers(static_cast<GLsizei>(gpu.buffers.size()), gpu.buffers.data());
    gpu = {};
}

const GpuMesh& GpuResourceCache::Get(const std::shared_ptr<Mesh>& mesh) {
    auto& entry = _meshes[mesh.get()];
    if (entry.asset.lock() != mesh || entry.gpu.version != mesh->Version() ||
        !entry.gpu.vertexArray) {
        Release(entry.gpu);
        entry.asset = mesh;
        Upload(*mesh, entry.gpu);
    }
    return entry.gpu;
}

void GpuResourceCache::Upload(const Mesh& mesh, GpuMesh& gpu) {
    gpu.version = mesh.Version();
    glGenVertexArrays(1, &gpu.vertexArray);
    glBindVertexArray(gpu.vertexArray);
    const size_t vertexCount = mesh.Vertices().size();
    // An array shorter or longer than the vertices is left out; the attribute then reads its
    // constant value (set once per context by the renderer).
    auto attribute = [&](GLuint location, GLint components, auto values) {
        if (values.empty() || values.size() != vertexCount)
            return false;
        gpu.buffers.push_back(Buffer(GL_ARRAY_BUFFER, values));
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        return true;
    };
    attribute(0, 3, mesh.Vertices());
    attribute(1, 3, mesh.Normals());
    gpu.hasTangents = attribute(2, 4, mesh.Tangents());
    attribute(3, 2, mesh.Uv());

    std::vector<uint32_t> indices;
    for (size_t i = 0; i < mesh.SubMeshCount(); ++i) {
        std::span<const uint32_t> subMesh = mesh.Indices(i);
        const bool valid = std::all_of(subMesh.begin(), subMesh.end(),
                                       [&](uint32_t index) { return index < vertexCount; });
        if (!valid)
            Log::Warning("Mesh '" + mesh.Name() + "' sub-mesh " + std::to_string(i) +
                         " has an index past its vertices; it is not drawn");
        gpu.subMeshes.push_back({static_cast<GLsizei>(indices.size()),
                                 valid ? static_cast<GLsizei>(subMesh.size() / 3 * 3) : 0});
        if (valid)
            indices.insert(indices.end(), subMesh.begin(), subMesh.end());
    }
    gpu.buffers.push_back(Buffer(GL_ELEMENT_ARRAY_BUFFER, std::span<const uint32_t>(indices)));
    glBindVertexArray(0);
}

void GpuResourceCache::Bind(const std::shared_ptr<const Texture2D>& texture, int limit,
                            float anisotropy) {
    auto& entry = _textures[texture.get()];
    GpuTexture& gpu = entry.gpu;
    if (entry.asset.lock() != texture || gpu.limit != limit || !gpu.id) {
        entry.asset = texture;
        Upload(*texture, limit, gpu);
    } else {
        glBindTexture(GL_TEXTURE_2D, gpu.id);
    }
    if (gpu.wrap != texture->WrapMode() || gpu.filter != texture->Filter() ||
        gpu.anisotropy != anisotropy) {
        gpu.wrap = texture->WrapMode();
        gpu.filter = texture->Filter();
        gpu.anisotropy = anisotropy;
        const bool mipMaps = texture->MipMaps();
        GLint minFilter = GL_NEAREST;
        if (gpu.filter == FilterMode::Point)
            minFilter = mipMaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        else if (gpu.filter == FilterMode::Bilinear)
            minFilter = mipMaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        else
            minFilter = mipMaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        gpu.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap(gpu.wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap(gpu.wrap));
        // Point-filtered textures stay sharp: anisotropy would blend their texels.
        if (_maxAnisotropy > 0)
            glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy,
                            gpu.filter == FilterMode::Point
                                ? 1.0f
                                : std::clamp(anisotropy, 1.0f, _maxAnisotropy));
    }
}

void GpuResourceCache::Upload(const Texture2D& texture, int limit, GpuTexture& gpu) {
    if (!gpu.id)
        glGenTextures(1, &gpu.id);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    gpu.limit = limit;
    gpu.anisotropy = -1;  // parameters are set again for the new image
    int width = texture.Width(), height = texture.Height();
    const size_t expected = static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4;
    if (width <= 0 || height <= 0 || texture.Pixels().size() < expected) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        return;
    }
    const std::vector<uint8_t> image =
        Reduce(texture.Pixels().first(expected), width, height, std::max(limit, 0));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.data());
    if (texture.MipMaps())
        glGenerateMipmap(GL_TEXTURE_2D);
    else
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void GpuResourceCache::BindWhite() {
    glBindTexture(GL_TEXTURE_2D, _white);
}

void GpuResourceCache::BindFlatNormal() {
    glBindTexture(GL_TEXTURE_2D, _flatNormal);
}

void GpuResourceCache::Sweep() {
    for (auto it = _meshes.begin(); it != _meshes.end();) {
        if (!it->second.asset.expired()) {
            ++it;
            continue;
        }
        Release(it->second.gpu);
        it = _meshes.erase(it);
    }
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (!it->second.asset.expired()) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.gpu.id);
        it = _textures.erase(it);
    }
}

}  // namespace Engine
